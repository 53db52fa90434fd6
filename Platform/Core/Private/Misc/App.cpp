/*
 * Answers process-wide questions about the application: project name, run mode, build strings,
 * session identity and frame times. Unattended and benchmarking modes come from an explicit
 * override once one is set, and until then are worked out again at each call. The frame times
 * share one mutex, which protects single calls but does not make a sequence of calls one step.
 */
#include "Misc/App.h"

#include <atomic>
#include <mutex>
#include <unistd.h>
#include <pwd.h>
#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Misc/CommandLine.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "Misc/ProjectState.h"

namespace
{
	// -1 means no override, while 0 and 1 force the answer. The setters store only 0 or 1, so the
	// command line is no longer consulted after the first call.
	std::atomic<int> GBenchmarkingOverride{-1};
	std::atomic<int> GUnattendedOverride{-1};
	std::atomic<bool> GCanEverRender{false};
	std::mutex GTimeLock;
	double GDeltaTime = 1.0 / 30.0;
	double GCurrentTime = 0.0;
	double GLastTime = 0.0;
	double GIdleTime = 0.0;
}

const TCHAR* FApp::GetProjectName() { return UE::Core::Private::GetProjectNamePointer(); }
bool FApp::HasProjectName() { return *GetProjectName() != 0; }
bool FApp::IsUnattended()
{
	const int Override = GUnattendedOverride.load();
	if (Override >= 0) { return Override != 0; }
	return GIsRunningUnattendedScript || FParse::Param(FCommandLine::Get(), TEXT("unattended"));
}

void FApp::SetUnattended(bool bInUnattended) { GUnattendedOverride.store(bInUnattended ? 1 : 0); }
bool FApp::CanEverRender() { return GCanEverRender.load(); }
void UE::Core::SetCanEverRender(bool bCanRender) { GCanEverRender.store(bCanRender); }

bool FApp::IsBenchmarking()
{
	const int Override = GBenchmarkingOverride.load();
	return Override >= 0 ? Override != 0 : FParse::Param(FCommandLine::Get(), TEXT("benchmark"));
}

void FApp::SetBenchmarking(bool bVal) { GBenchmarkingOverride.store(bVal ? 1 : 0); }
const TCHAR* FApp::GetBuildVersion() { return TEXT("++UE5+Release-5.7-CL-0"); }
const TCHAR* FApp::GetBranchName() { return TEXT("++UE5+Release-5.7"); }
const TCHAR* FApp::GetBuildDate() { return TEXT(__DATE__); }

// Created on the first call and then fixed for the life of the process; C++ guarantees that
// concurrent first calls build it once.
FGuid FApp::GetSessionId()
{
	static const FGuid Id = FGuid::NewGuid();
	return Id;
}

FGuid FApp::GetInstanceId()
{
	static const FGuid Id = FGuid::NewGuid();
	return Id;
}

FString FApp::GetSessionOwner()
{
	passwd Entry{};
	passwd* Found = nullptr;
	char Buffer[1024];
	// The name points into Buffer, so it has to be copied into the FString before returning. A
	// failed lookup, including a buffer that is too small, gives an empty string.
	if (getpwuid_r(getuid(), &Entry, Buffer, sizeof(Buffer), &Found) == 0 && Found && Found->pw_name)
	{
		return FString(UTF8_TO_TCHAR(Found->pw_name));
	}
	return FString();
}

double FApp::GetDeltaTime() { std::lock_guard<std::mutex> Lock(GTimeLock); return GDeltaTime; }
void FApp::SetDeltaTime(double Seconds) { std::lock_guard<std::mutex> Lock(GTimeLock); GDeltaTime = Seconds; }
double FApp::GetCurrentTime() { std::lock_guard<std::mutex> Lock(GTimeLock); return GCurrentTime; }
void FApp::SetCurrentTime(double Seconds) { std::lock_guard<std::mutex> Lock(GTimeLock); GCurrentTime = Seconds; }
double FApp::GetLastTime() { std::lock_guard<std::mutex> Lock(GTimeLock); return GLastTime; }
// Call this before SetCurrentTime stores the new time, or the last and current times come out
// equal.
void FApp::UpdateLastTime() { std::lock_guard<std::mutex> Lock(GTimeLock); GLastTime = GCurrentTime; }
double FApp::GetIdleTime() { std::lock_guard<std::mutex> Lock(GTimeLock); return GIdleTime; }
void FApp::SetIdleTime(double Seconds) { std::lock_guard<std::mutex> Lock(GTimeLock); GIdleTime = Seconds; }
