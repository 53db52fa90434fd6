/*
 * Starts the running executable again for a single test and carries lines back from it over a
 * pipe. Start hands the write end to the child as a fixed descriptor and names that descriptor in
 * an environment variable, where Report finds it. ReadLine gathers the bytes in Pending and cuts
 * them into lines. Wait stores the status that WasKilled and ExitedCleanly judge, so both answer
 * false until it has run.
 */
#include "TestChildProcess.h"

#include "Testing/DeadlineTesting.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
	/** The child writes its reports to this descriptor. */
	constexpr int ReportDescriptor = 3;
	constexpr const char* ReportVariable = "TESKU_CHILD_REPORT_FD";
}

FTestChildProcess::~FTestChildProcess()
{
	if (ChildPid > 0 && !bReaped)
	{
		Kill();
		Wait();
	}
	if (ReadEnd >= 0) { close(ReadEnd); }
}

bool FTestChildProcess::Start(const std::string& TestName, const std::vector<std::pair<std::string, std::string>>& Environment, const std::string& OutputPath)
{
	std::error_code Ignored;
	const std::string Program = std::filesystem::read_symlink("/proc/self/exe", Ignored).string();
	int Pipe[2];
	// Close-on-exec keeps both ends out of the spawned program. The copy that dup2 makes in the
	// child lacks the flag and so stays open.
	if (Program.empty() || pipe2(Pipe, O_CLOEXEC) != 0) { return false; }
	if (Pipe[1] == ReportDescriptor)
	{
		// dup2 onto itself would keep close-on-exec set: move the write end out of the way first.
		const int Moved = fcntl(Pipe[1], F_DUPFD_CLOEXEC, ReportDescriptor + 1);
		close(Pipe[1]);
		Pipe[1] = Moved;
	}

	std::vector<std::string> Variables;
	for (char** Entry = environ; *Entry; ++Entry)
	{
		// A suite run in shards hands its share to the child too, which would then skip the one test it is asked to run.
		const std::string_view Variable(*Entry);
		if (Variable.starts_with("GTEST_TOTAL_SHARDS=") || Variable.starts_with("GTEST_SHARD_INDEX=")) { continue; }
		Variables.emplace_back(*Entry);
	}
	for (const std::pair<std::string, std::string>& Variable : Environment) { Variables.push_back(Variable.first + "=" + Variable.second); }
	Variables.push_back(std::string(ReportVariable) + "=" + std::to_string(ReportDescriptor));
	std::vector<char*> Envp;
	for (std::string& Variable : Variables) { Envp.push_back(Variable.data()); }
	Envp.push_back(nullptr);

	std::string Filter = "--gtest_filter=" + TestName;
	std::string Brief = "--gtest_brief=1";
	// Without this flag gtest would skip a test named DISABLED_ even when the filter selects it.
	std::string Disabled = "--gtest_also_run_disabled_tests";
	std::vector<char*> Argv = {const_cast<char*>(Program.c_str()), Filter.data(), Brief.data(), Disabled.data(), nullptr};

	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, Pipe[1], ReportDescriptor);
	const std::string Output = OutputPath.empty() ? std::string("/dev/null") : OutputPath;
	posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
	const int Spawned = posix_spawn(&ChildPid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
	posix_spawn_file_actions_destroy(&Actions);
	// The parent must drop its own write end, or the pipe would never report end of file after the
	// child's death.
	close(Pipe[1]);
	if (Spawned != 0)
	{
		close(Pipe[0]);
		ChildPid = -1;
		return false;
	}
	ReadEnd = Pipe[0];
	return true;
}

std::optional<std::string> FTestChildProcess::ReadLine(double TimeoutSeconds)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds * UE::Testing::DeadlineScale());
	while (true)
	{
		// Buffered text comes first, as one read can bring several lines: from "a\nb\n" this call
		// returns "a" and the next returns "b" without touching the pipe.
		const size_t End = Pending.find('\n');
		if (End != std::string::npos)
		{
			std::string Line = Pending.substr(0, End);
			Pending.erase(0, End + 1);
			return Line;
		}
		if (ReadEnd < 0) { return std::nullopt; }
		const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
		// Left is cut to whole milliseconds, so less than one millisecond remaining counts as time
		// passed.
		if (Left <= 0) { return std::nullopt; }
		pollfd Poll{ReadEnd, POLLIN, 0};
		const int Ready = poll(&Poll, 1, (int)Left);
		if (Ready < 0 && errno == EINTR) { continue; }
		if (Ready <= 0) { return std::nullopt; }
		char Buffer[4096];
		const ssize_t Got = read(ReadEnd, Buffer, sizeof(Buffer));
		if (Got < 0 && errno == EINTR) { continue; }
		// End of file or a read error closes the pipe for good. The loop then goes round once more
		// and gives up at the ReadEnd check; an unfinished last line stays in Pending and is not
		// returned.
		if (Got <= 0)
		{
			close(ReadEnd);
			ReadEnd = -1;
			continue;
		}
		Pending.append(Buffer, (size_t)Got);
	}
}

void FTestChildProcess::Kill()
{
	if (ChildPid > 0 && !bReaped) { kill(ChildPid, SIGKILL); }
}

int FTestChildProcess::Wait()
{
	// A second call must not wait on a pid that is already reaped, so it returns the stored
	// status, which is 0 if no child was ever started.
	if (ChildPid <= 0 || bReaped) { return Status; }
	while (waitpid(ChildPid, &Status, 0) < 0 && errno == EINTR) {}
	bReaped = true;
	return Status;
}

bool FTestChildProcess::WasKilled() const
{
	// The status is tested together with bReaped because its initial 0 would otherwise read as an
	// exit with code 0.
	return bReaped && WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
}

bool FTestChildProcess::ExitedCleanly() const
{
	return bReaped && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool FTestChildProcess::IsChild(const char* VariableName)
{
	const char* Value = std::getenv(VariableName);
	// A variable that is set but empty counts as not set.
	return Value && *Value;
}

void FTestChildProcess::Report(const std::string& Line)
{
	const char* Descriptor = std::getenv(ReportVariable);
	const int Out = Descriptor ? std::atoi(Descriptor) : -1;
	if (Out < 0) { return; }
	// ReadLine returns nothing until it sees a line feed, so the feed is sent with the text.
	const std::string Text = Line + "\n";
	size_t Done = 0;
	while (Done < Text.size())
	{
		// write may take just part of the text, so the loop goes on from Done until the whole line
		// is out.
		const ssize_t Put = write(Out, Text.data() + Done, Text.size() - Done);
		if (Put < 0 && errno == EINTR) { continue; }
		if (Put <= 0) { return; }
		Done += (size_t)Put;
	}
}
