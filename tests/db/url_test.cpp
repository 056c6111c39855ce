// PostgreSQL URLs as libpq reads them: its own options pass through to the
// connection, a password (or the key's) never does.

#include <gtest/gtest.h>

#include <string>

#include "db/url.h"

namespace orcev::db {
namespace {

// Compares the whole string that ConnectString builds, so the order and quoting of the keys are
// checked along with their values. The order is not the URL's: target_session_attrs comes first in
// one URL and is written after sslrootcert. application_name and connect_timeout close the string,
// as 'orcev' and 10 where the URL sets neither.
TEST(DbUrl, LibpqsOwnOptionsReachTheConnection) {
    struct Case {
        const char* name;
        const char* url;
        const char* connect;
    } cases[] = {
        {"a Unix socket folder as the host option",
         "postgresql:///empresa?host=/var/run/postgresql",
         "host='/var/run/postgresql' dbname='empresa' application_name='orcev' "
         "connect_timeout='10'"},
        {"the socket folder percent-encoded in the authority",
         "postgresql://orcev@%2Frun%2Fpostgresql:5433/empresa",
         "host='/run/postgresql' port='5433' dbname='empresa' user='orcev' "
         "application_name='orcev' connect_timeout='10'"},
        {"the user's own timeout and name instead of ours",
         "postgresql://u@h/d?connect_timeout=3&application_name=balcão",
         "host='h' dbname='d' user='u' application_name='balcão' connect_timeout='3'"},
        {"other options as given",
         "postgresql://u@h/d?target_session_attrs=read-write&sslmode=verify-full&sslrootcert=/etc/ssl/ca.pem",
         "host='h' dbname='d' user='u' sslmode='verify-full' sslrootcert='/etc/ssl/ca.pem' "
         "target_session_attrs='read-write' application_name='orcev' connect_timeout='10'"},
        {"several hosts", "postgresql://u@h1:5432,h2:5433/d",
         "host='h1,h2' port='5432,5433' dbname='d' user='u' application_name='orcev' "
         "connect_timeout='10'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDbUrl(c.url).ConnectString(), c.connect);
    }
}

TEST(DbUrl, TheProgramsBoundsJoinTheUsersServerOptions) {
    // The escapes %20 and %3D decode to a space and an equals sign, which gives the server option
    // -c search_path=orcev.
    DbUrl u = ParseDbUrl("postgresql://u@h/d?options=-c%20search_path%3Dorcev");
    // The bound of 3000 milliseconds is appended as one more -c inside the same options value, so
    // neither setting replaces the other.
    u.lock_timeout = std::chrono::milliseconds(3000);
    EXPECT_EQ(u.ConnectString(),
              "host='h' dbname='d' user='u' options='-c search_path=orcev -c lock_timeout=3000' "
              "application_name='orcev' connect_timeout='10'");
}

TEST(DbUrl, APasswordOrAnOptionLibpqDoesNotKnowIsRefused) {
    struct Case {
        const char* url;
        const char* says;
    } cases[] = {
        {"postgresql://u:segredo@h/d", "PGPASSWORD"},
        {"postgresql://u@h/d?password=segredo", "PGPASSWORD"},
        {"postgresql://u@h/d?sslpassword=segredo", "PGPASSWORD"},
        {"postgresql://u@h/d?no_such_option=segredo", "no_such_option"},
        {"postgresql://u@h/d?connect_timeout=3&password=segredo", "PGPASSWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            ParseDbUrl(c.url);
            // Without this line an accepted URL would leave the try block with nothing checked,
            // and the case would pass.
            ADD_FAILURE() << "accepted";
        } catch (const EDbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // Every case carries segredo as a value, so finding it in the message means the value
            // was echoed. An unknown option may be named, but what it was set to may not.
            EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
        }
    }
}

TEST(DbUrl, ASocketFolderIsShownAsAUrlReadsItBack) {
    DbUrl u = ParseDbUrl("postgresql://orcev@/empresa?host=/var/run/postgresql");
    EXPECT_EQ(u.Display(), "postgresql://orcev@%2Fvar%2Frun%2Fpostgresql/empresa");
    // Parsing the shown URL again must give the same connection, although the folder now comes
    // from the authority and not from the host option.
    EXPECT_EQ(ParseDbUrl(u.Display()).ConnectString(), u.ConnectString());
}

}  // namespace
}  // namespace orcev::db
