#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "records/schema.h"
#include "records/servicerun.h"

namespace pellix::records {

// Where the records live: a SQLite file, or a PostgreSQL server named by a connection URL as
// libpq reads it ("postgresql://user:password@host:5432/dbname", or
// "postgresql://user@/dbname?host=/run/postgresql" for a local socket).
struct DatabaseAddress {
    Dialect dialect = Dialect::Sqlite;
    QString sqlitePath;
    QString host;  // a folder for a Unix socket
    int port = -1;
    QString database;
    QString user;
    QString password;

    // For messages: the file, or the URL without its password.
    QString shown() const;
};

// `text` empty gives the default file. Nothing, and `error` says why, for a URL that cannot be
// read.
std::optional<DatabaseAddress> parseDatabaseAddress(const QString& text, QString* error);
// The user's data folder (XDG_DATA_HOME moves it): .../Pellix/Pellix kit/records.sqlite.
QString defaultDatabasePath();
// PELLIX_DATABASE when set, else `setting` (the "Records/Database" value), else the default.
QString chosenDatabase(const QString& setting);

struct RunFilter {
    QString serialNumber;  // exact
    QString since;         // "2026-12-01" or a full UTC time; runs started then or later
    QString until;         // runs started before
    std::optional<Interface> interface;
    std::optional<Outcome> outcome;
    int limit = 1000;
};

// One listed run, newest first.
struct RunRow {
    qint64 id = 0;
    QString started;
    QString interface;
    QString port;
    QString serialNumber;
    QString outcome;
    QString reason;
    QString bench;
    QString operatorName;
};

// The service records in one database: runs of every interface, the hoppers they were about,
// their values and captures. Every run is written in one transaction, so a run is there whole or
// not at all; writing a run whose key is there already changes nothing. One store is one
// connection, used from the thread that opened it.
class RecordsStore {
  public:
    explicit RecordsStore(DatabaseAddress address);
    ~RecordsStore();
    RecordsStore(const RecordsStore&) = delete;
    RecordsStore& operator=(const RecordsStore&) = delete;

    // Connects and brings the schema forward; a schema newer than this program's is refused
    // with nothing changed.
    bool open();
    bool isOpen() const { return m_ready; }
    // Why the last call failed, naming the database.
    QString error() const { return m_error; }
    const DatabaseAddress& address() const { return m_address; }

    bool save(const ServiceRun& run);
    // Several runs in one transaction: all of them or none.
    bool save(std::span<const ServiceRun> runs);
    std::vector<RunRow> list(const RunFilter& filter);
    // The listing's SQL and its bound values, for a query model over the same rows.
    static QString listQuery(const RunFilter& filter, QVariantList* values);
    std::optional<ServiceRun> run(qint64 id);
    // The next serial number for a hopper, at least `atLeast`, below `limit`; never one handed
    // out before, by this bench or any other on the database. Kept with the bench and the port
    // it went to. Nothing, and error() says why, when the database cannot hand one out.
    std::optional<qint64> takeSerialNumber(qint64 atLeast, qint64 limit, const QString& bench,
                                           const QString& port);
    // The technician's note on a run, replaced.
    bool setNote(qint64 id, const std::string& note);
    QSqlDatabase database() const;

  private:
    bool fail(const QString& what, const QString& why);
    // `sql` prepared once per connection (the records are written many times a second on a
    // line), with `values` bound by position.
    QSqlQuery& prepared(const QString& sql, const QVariantList& values);
    bool migrate();
    std::optional<qint64> hopperId(const ServiceRun& run);
    // Adds `run` inside the open transaction (nothing when its key is there already); empty, or
    // why it could not.
    QString insertRun(const ServiceRun& run);

    DatabaseAddress m_address;
    QString m_connection;
    QString m_error;
    bool m_ready = false;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
};

}  // namespace pellix::records
