// FEditorProcess: the command-line editor beside the test binary, run as a child process with
// its output in a file, for tests of the program itself. Killed if the test leaves it running.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

class FEditorProcess
{
public:
	/** Starts UnrealEditor-Cmd with the arguments and these variables added to the environment. */
	FEditorProcess(const std::vector<std::string>& Arguments, const std::filesystem::path& OutputPath,
		const std::vector<std::pair<std::string, std::string>>& Environment = {});
	~FEditorProcess();
	FEditorProcess(const FEditorProcess&) = delete;
	FEditorProcess& operator=(const FEditorProcess&) = delete;

	/** The program beside this test binary. */
	static std::filesystem::path Program();

	bool IsStarted() const { return Pid > 0; }
	/** The exit code once the process has ended within the time; -1 when it has not (or died of a signal). */
	int WaitForExit(double TimeoutSeconds);
	bool HasExited();
	/** Waits until the output holds the text or the process ended or the time passed. */
	bool WaitForOutput(const std::string& Text, double TimeoutSeconds);
	void Signal(int Number) const;
	std::string Output() const;

private:
	std::filesystem::path OutputPath;
	pid_t Pid = -1;
	bool bExited = false;
	int ExitCode = -1;
};
