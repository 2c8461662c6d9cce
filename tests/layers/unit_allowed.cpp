// What a unit test may include.
#include "Profiles.h"
#include "db/TableDraft.h"
#include "platform/ProfileStore.h"
#include <QtTest>
