#include "Platform/Qt/ProcessFocusFilterProgram.hpp"

#include "OrvaneCore/Errors.hpp"

#include <QProcess>
#include <QStringList>

namespace orvane {

FocusFilterRun ProcessFocusFilterProgram::run(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    const QString program = QString::fromStdString(executable_.string());
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, list);
    if (!process.waitForStarted(static_cast<int>(limit_.count()))) {
        throw Error("Orvane could not run the Focus filter “" + executable_.string() +
                    "”: " + process.errorString().toStdString() + ".");
    }
    if (!process.waitForFinished(static_cast<int>(limit_.count()))) {
        process.kill();
        process.waitForFinished();
        throw Error("The Focus filter “" + executable_.string() + "” did not finish within " +
                    std::to_string(limit_.count() / 1000) + " seconds.");
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        throw Error("The Focus filter “" + executable_.string() + "” ended abnormally.");
    }
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

} // namespace orvane
