// FTestChildProcess: this test program started again as a child that runs one test, for tests
// that must kill a process in the middle of its work. The child reports to its parent through a
// pipe, one line at a time, and shares no memory with it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

class FTestChildProcess
{
public:
	FTestChildProcess() = default;
	/** Kills the child if it still runs, and reaps it. */
	~FTestChildProcess();
	FTestChildProcess(const FTestChildProcess&) = delete;
	FTestChildProcess& operator=(const FTestChildProcess&) = delete;

	/** Starts the program running only the test TestName (a child-only test is named DISABLED_...,
	 *  so ordinary runs pass it over) with the given environment variables added; its output goes to
	 *  OutputPath (or nowhere when empty). False when it could not start. */
	bool Start(const std::string& TestName, const std::vector<std::pair<std::string, std::string>>& Environment, const std::string& OutputPath = std::string());
	/** The next line the child reported (without its line feed); nothing when the pipe closed or
	 *  TimeoutSeconds passed. */
	std::optional<std::string> ReadLine(double TimeoutSeconds);
	/** Sends SIGKILL (nothing when the child has ended). */
	void Kill();
	/** Waits for the child to end; its wait status. */
	int Wait();
	/** True when the child ended through SIGKILL (after Wait). */
	bool WasKilled() const;
	/** True when the child ended with exit code 0 (after Wait). */
	bool ExitedCleanly() const;
	pid_t Pid() const { return ChildPid; }

	/** In the child: true when the variable is set, so a child-only test run by hand does nothing. */
	static bool IsChild(const char* VariableName);
	/** In the child: writes one line to the parent at once (async-signal-safe, unbuffered). */
	static void Report(const std::string& Line);

private:
	pid_t ChildPid = -1;
	int ReadEnd = -1;
	int Status = 0;
	bool bReaped = false;
	std::string Pending;
};
