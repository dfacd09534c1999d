/*
 * Starts the executable once per run() and reports how it went: exit code and output, a failed
 * start, an abnormal end or an overrun time limit. The handlers for these are connected before the
 * start, and the first one to settle the run calls end(), which silences the others so that
 * `finished` is called once. running_ holds the processes still going, which the destructor kills.
 */
#include "Platform/Qt/ProcessFocusFilterProgram.hpp"

#include "OrvaneCore/Translation.hpp"

#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace orvane {

ProcessFocusFilterProgram::~ProcessFocusFilterProgram() {
    for (QProcess* process : running_) {
        // Disconnected first: waitForFinished() would otherwise emit finished, and end() would
        // erase from running_ in the middle of this loop.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->kill();
        process->waitForFinished();
        delete process;
    }
}

void ProcessFocusFilterProgram::run(const std::vector<std::string>& arguments,
                                    std::function<void(FocusFilterRun)> finished) {
    QStringList list;
    for (const auto& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    const std::string name = executable_.string();
    auto* process = new QProcess;
    running_.insert(process);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A filter that reads its standard input gets end of file at once instead of hanging until the
    // limit.
    process->setStandardInputFile(QProcess::nullDevice());

    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process, [this, process, finished, name] {
        // Without this, waitForFinished() would set off the finished handler, and the run would be
        // reported twice, first as an abnormal end.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->kill();
        process->waitForFinished();
        FocusFilterRun run;
        // Whole seconds, the rest dropped: the default 10000 ms gives 10, and 1500 ms gives 1 with
        // the singular text.
        const auto seconds = static_cast<unsigned long>(limit_.count() / 1000);
        run.failure = formatText(
            plural("The Do Not Disturb filter “{name}” did not finish within {count} second.",
                   "The Do Not Disturb filter “{name}” did not finish within {count} seconds.",
                   seconds),
            {{"name", name}, {"count", std::to_string(seconds)}});
        end(process, finished, std::move(run));
    });
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [this, process, finished, name](QProcess::ProcessError error) {
            // A failed start is not followed by finished, so it is reported here. A crash raises
            // both signals and is left to the finished handler.
            if (error != QProcess::FailedToStart) {
                return;
            }
            FocusFilterRun run;
            run.failure =
                formatText(_("Orvane could not run the Do Not Disturb filter “{name}”: {reason}."),
                           {{"name", name}, {"reason", process->errorString().toStdString()}});
            end(process, finished, std::move(run));
        });
    QObject::connect(process, &QProcess::finished, process,
                     [this, process, finished, name](int code, QProcess::ExitStatus status) {
                         FocusFilterRun run;
                         if (status != QProcess::NormalExit) {
                             run.failure = formatText(
                                 _("The Do Not Disturb filter “{name}” ended abnormally."),
                                 {{"name", name}});
                         } else {
                             // A non-zero code is not a failure here; it is passed on with the
                             // output for the caller to judge.
                             run.exitCode = code;
                             run.out = process->readAllStandardOutput().toStdString();
                             run.err = process->readAllStandardError().toStdString();
                         }
                         end(process, finished, std::move(run));
                     });
    // Started before the process, since a start that fails at once can reach end() from inside
    // start(), and a timer started after that would run on.
    limit->start(static_cast<int>(limit_.count()));
    process->start(QString::fromStdString(name), list);
}

void ProcessFocusFilterProgram::end(QProcess* process, std::function<void(FocusFilterRun)> finished,
                                    FocusFilterRun run) {
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    // The time limit is the process's child: it goes with it.
    for (auto* limit : process->findChildren<QTimer*>()) {
        // Stopped by hand because deleteLater() keeps both alive until the event loop deletes
        // them, and a timeout before then would end the run again.
        limit->stop();
    }
    running_.erase(process);
    // end() runs inside a signal of the process or its timer, so deleting the process directly
    // would destroy the sender while it is still emitting.
    process->deleteLater();
    // Comes last, with the run already out of running_, so the callback may start another run().
    finished(std::move(run));
}

} // namespace orvane
