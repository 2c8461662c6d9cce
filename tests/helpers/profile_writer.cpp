// Stands for one running instance of the program in tests of the shared profile store: it adds
// profiles with the "Open Connection" window's New button, as a user would.
//   profile_writer STORE_ROOT KEY_FOLDER PREFIX COUNT
// Profile i is named PREFIX-i and every one of its texts carries that name, so that a reader can
// tell whether a slot holds the fields of one profile only.
#include "Modal.h"
#include "forms/uOpenCon.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: profile_writer STORE_ROOT KEY_FOLDER PREFIX COUNT\n");
        return 2;
    }
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, args[1]);
    platform::setKeyBackend(platform::KeyBackend::KeyFile);
    platform::setKeyFileFolder(args[2]);
    const QString prefix = args[3];
    const int count = args[4].toInt();

    try {
        TfrmOpenConnection d;
        for (int i = 1; i <= count; ++i) {
            const QString name = prefix + QLatin1Char('-') + QString::number(i);
            testsupport::whenModal([name](QWidget *m) {
                auto set = [m](const char *box, const QString &text) {
                    m->findChild<QLineEdit *>(QLatin1String(box))->setText(text);
                };
                set("edName", name);
                set("edServer", QStringLiteral("host-") + name);
                set("edPort", QStringLiteral("port-") + name);
                set("edUser", QStringLiteral("user-") + name);
                set("edPassword", QStringLiteral("pw-") + name);
                set("edDatabase", QStringLiteral("db-") + name);
                testsupport::clickButton(m, QStringLiteral("btOK"));
            });
            d.btNewClick();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "profile_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
