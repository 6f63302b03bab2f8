// A program that links Qt Core like mib_first_load, reads its file arguments into a QStringList
// and ends: the start and end of a Qt process alone, beside which the first load is measured.
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    std::printf("%d files\n", int(files.size()));
    return 0;
}
