/*
 * Fills in a QProcess and starts it detached, so the program goes on running after the local
 * QProcess object is gone.
 */
#include "Platform/QtProcessStarter.h"

#include "Support/Paths.h"

#include <QProcess>
#include <QStringList>

namespace tarvello {

bool QtProcessStarter::startDetached(const std::string& tool, const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment) {
    QProcess process;
    process.setProgram(QString::fromStdString(tool));
    QStringList arguments;
    for (const auto& arg : args)
        arguments << QString::fromStdString(arg);
    process.setArguments(arguments);
    QStringList entries;
    for (const auto& entry : environment)
        entries << QString::fromStdString(entry);
    process.setEnvironment(entries);
    process.setWorkingDirectory(QString::fromStdString(paths::homeFolder()));
    // With the null device on all three streams the child reads end-of-file at once, and what it
    // prints does not mix with this program's output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // True means only that the program started; its exit status is not seen here.
    return process.startDetached();
}

} // namespace tarvello
