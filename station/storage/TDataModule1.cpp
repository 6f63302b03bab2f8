#include "storage/TDataModule1.h"

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent)
{
}
