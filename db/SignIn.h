#pragma once
struct st_mysql;

namespace db::signin {

// What a sign-in refuses with when the server wants the password itself and the line is not
// encrypted.
inline constexpr const char *needsTls =
    "This account's sign-in method needs an encrypted connection, and the server offers none: "
    "the password was not sent.";

// Sets up a new handle, before it connects, so that the saved password leaves the program only
// as a method's scramble or inside a TLS session that is really established. The two SHA-256
// methods are answered by our own code in place of the client library's (which sends the password
// in clear, or encrypted with whatever key the server hands over, whenever TLS was merely asked
// for); the methods that send the password as it is are refused with a message of our own. A
// method that our own code could not take over stays off the list the handle may use.
void prepare(st_mysql *m);

} // namespace db::signin
