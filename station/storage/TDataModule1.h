#pragma once

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <stdexcept>

class QSqlDatabase;
class QSqlError;
class QSqlRecord;

// A failed database operation, with the database's own text.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database objects that every database operation of the station shares, one operation at a
// time on the GUI thread: creating a new database file, one SQLite connection (under a name of its
// own), statements with bound parameters and a forward reader of query results. Every operation
// closes the connection when it ends (see Session).
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* parent = nullptr);
    ~TDataModule1() override;

    // Creates the new, empty database file `fileName`; fails when the file exists already.
    void createDatabase(const QString& fileName);
    // Opens the connection on a database file: a file this operation has just created
    // (read-write) or an existing one chosen by the operator (read only: never created here).
    void open(const QString& fileName, bool readOnly);
    // Runs one statement as written; `parameters` are bound in order to its placeholders.
    void execute(const QString& sql, const QVariantList& parameters = {});
    // Runs a query and hands each row to `row`, in the order the database returns them.
    void select(const QString& sql, const std::function<void(const QSqlRecord&)>& row);
    // Commits what this writing operation wrote; throws when the commit fails (nothing is kept then).
    void commit();
    // Closes the connection; what a writing operation wrote and did not commit is committed first.
    void close();

    // Keeps the connection closed after the operation, successful or not.
    class Session {
    public:
        explicit Session(TDataModule1& module) : module_(module) {}
        ~Session() { module_.close(); }
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

    private:
        TDataModule1& module_;
    };

private:
    QString connectionName_;
    bool inTransaction_ = false;
};

// The text of a database failure for an error box: the driver's message and the database's own,
// "Unable to execute statement: file is not a database".
QString databaseErrorText(const QSqlError& error);

// Runs one statement on the connection, `parameters` bound in order to its placeholders; the
// query, positioned before its first row, reads what it yields. Throws DatabaseError.
QSqlQuery runStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& parameters = {});

// A text for a parameter: never NULL, so an empty text is stored as empty text.
QVariant textParameter(const QString& text);
// A column read as text; NULL reads as empty text.
QString recordText(const QSqlRecord& record, const QString& column);
// A BIT column: any non-zero value is true.
bool recordBit(const QSqlRecord& record, const QString& column);
