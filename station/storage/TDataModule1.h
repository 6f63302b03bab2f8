#pragma once

#include <QObject>

// Holds the database objects that every database operation of the station shares.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* parent = nullptr);
};
