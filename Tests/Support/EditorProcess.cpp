/*
 * Spawns a program that lies beside the running executable, sends its output to a file and polls
 * for its end. The constructor starts it, and WaitForExit records the end in bExited and ExitCode,
 * which HasExited, WaitForOutput and the destructor build on. Output reads the whole file again at
 * each call, so it also works while the child is still writing.
 */
#include "EditorProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

FEditorProcess::FEditorProcess(const std::vector<std::string>& Arguments, const std::filesystem::path& InOutputPath,
	const std::vector<std::pair<std::string, std::string>>& Environment)
	: OutputPath(InOutputPath)
{
	const std::string ProgramPath = Program().string();
	std::vector<std::string> Argv = {ProgramPath};
	Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
	std::vector<char*> ArgvPointers;
	// Pointers are taken once Argv is complete, since a growing vector moves its strings and would
	// leave them dangling.
	for (std::string& Argument : Argv) { ArgvPointers.push_back(Argument.data()); }
	ArgvPointers.push_back(nullptr);

	std::vector<std::string> Variables;
	for (const auto& [Name, Value] : Environment) { Variables.push_back(Name + "=" + Value); }
	for (char** Entry = environ; *Entry; ++Entry)
	{
		const std::string_view Existing(*Entry);
		bool bReplaced = false;
		// The "=" makes the whole name match: a given HOME replaces "HOME=/root" but leaves
		// "HOMEPAGE=x" inherited.
		for (const auto& Pair : Environment) { bReplaced |= Existing.rfind(Pair.first + "=", 0) == 0; }
		if (!bReplaced) { Variables.push_back(*Entry); }
	}
	std::vector<char*> EnvPointers;
	for (std::string& Variable : Variables) { EnvPointers.push_back(Variable.data()); }
	EnvPointers.push_back(nullptr);

	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	// Duplicating stdout, rather than opening the file twice, gives both streams one file offset,
	// so neither overwrites the other.
	posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
	if (posix_spawn(&Pid, ProgramPath.c_str(), &Actions, nullptr, ArgvPointers.data(), EnvPointers.data()) != 0) { Pid = -1; }
	posix_spawn_file_actions_destroy(&Actions);
}

FEditorProcess::~FEditorProcess()
{
	// A reaped pid may already belong to another process, so it must not be signalled.
	if (Pid > 0 && !bExited)
	{
		kill(Pid, SIGKILL);
		waitpid(Pid, nullptr, 0);
	}
}

std::filesystem::path FEditorProcess::Program()
{
	std::error_code Ignored;
	return std::filesystem::read_symlink("/proc/self/exe", Ignored).parent_path() / "UnrealEditor-Cmd";
}

int FEditorProcess::WaitForExit(double TimeoutSeconds)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
	while (Pid > 0 && !bExited)
	{
		int Status = 0;
		// WNOHANG returns 0 while the child runs. Asking before the deadline check means a timeout
		// of 0.0 still polls once, which HasExited needs.
		if (waitpid(Pid, &Status, WNOHANG) == Pid)
		{
			bExited = true;
			ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
			break;
		}
		if (std::chrono::steady_clock::now() >= Deadline) { break; }
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return bExited ? ExitCode : -1;
}

bool FEditorProcess::HasExited()
{
	WaitForExit(0.0);
	return bExited;
}

bool FEditorProcess::WaitForOutput(const std::string& Text, double TimeoutSeconds)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
	for (;;)
	{
		if (Output().find(Text) != std::string::npos) { return true; }
		// The child may write the text and end just after the read above, so the file is read once
		// more before answering.
		if (HasExited() || std::chrono::steady_clock::now() >= Deadline) { return Output().find(Text) != std::string::npos; }
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
}

void FEditorProcess::Signal(int Number) const
{
	if (Pid > 0) { kill(Pid, Number); }
}

std::string FEditorProcess::Output() const
{
	std::ifstream Stream(OutputPath, std::ios::binary);
	std::stringstream Buffer;
	Buffer << Stream.rdbuf();
	return Buffer.str();
}
