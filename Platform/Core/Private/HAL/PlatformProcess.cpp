/*
 * Supplies sleeping, well-known folders, names and identifiers of the running process. Functions
 * that return text build an FString and pass it through Intern, so callers get a pointer they
 * never free. The folders are worked out again on each call, environment first, and end in a
 * slash. Launching an address is refused and recorded, and the testing functions read or clear
 * that record.
 */
#include "HAL/PlatformProcess.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <set>
#include <thread>
#include <unistd.h>
#include "Containers/UnrealString.h"
#include "HAL/PlatformMisc.h"
#include "HAL/ThreadRegistry.h"
#include "Testing/ClockTesting.h"
#include "Testing/ProcessTesting.h"

namespace
{
	// Guards both the interned strings and the refused addresses. It is not recursive, so nothing
	// that runs under it may call Intern.
	std::mutex GProcessMutex;

	/** Keeps every distinct answer alive for the rest of the process, so the pointers handed out
	 *  stay valid while the answers may still change (tests move the folders around). */
	const TCHAR* Intern(const FString& Value)
	{
		// Set nodes do not move when others are added, so earlier c_str pointers stay good; a
		// vector of strings would break them. An equal text gets the existing entry's pointer.
		static std::set<std::u16string>* Pool = new std::set<std::u16string>();
		std::lock_guard<std::mutex> Lock(GProcessMutex);
		return Pool->emplace(*Value).first->c_str();
	}

	FString WithTrailingSlash(FString Path)
	{
		if (!Path.EndsWith(TEXT("/"))) { Path += TEXT("/"); }
		return Path;
	}

	FString PasswordEntryField(bool bHome)
	{
		struct passwd Entry;
		struct passwd* Found = nullptr;
		char Buffer[4096];
		if (getpwuid_r(getuid(), &Entry, Buffer, sizeof(Buffer), &Found) != 0 || !Found) { return FString(); }
		// Found's strings lie in the local Buffer, so they are copied before it goes out of scope.
		return FString(std::string(bHome ? Found->pw_dir : Found->pw_name));
	}

	// Tries HOME, then the password entry, then /tmp, so the result is never empty.
	FString HomeDir()
	{
		FString Home = FPlatformMisc::GetEnvironmentVariable(TEXT("HOME"));
		if (Home.IsEmpty()) { Home = PasswordEntryField(true); }
		if (Home.IsEmpty()) { Home = TEXT("/tmp"); }
		return WithTrailingSlash(Home);
	}

	FString ExecutableFile()
	{
		char Buffer[PATH_MAX + 1];
		const ssize_t Length = readlink("/proc/self/exe", Buffer, PATH_MAX);
		if (Length <= 0) { return FString(); }
		// readlink does not end the text with a zero, so the returned length sets where it stops.
		return FString(std::string(Buffer, (size_t)Length));
	}

	// Callers must hold GProcessMutex while they use the returned reference.
	TArray<FString>& RefusedUrls()
	{
		static TArray<FString>* Urls = new TArray<FString>();
		return *Urls;
	}
}

void FPlatformProcess::Sleep(float Seconds)
{
	SleepNoStats(Seconds);
}

namespace
{
	// When set, sleeping advances the testing clock by the full time and costs only a moment of
	// real time.
	std::atomic<bool> GSleepsMoveClock{false};
}

void UE::Testing::SetSleepsMoveMonotonicClock(bool bOn)
{
	GSleepsMoveClock.store(bOn);
}

void FPlatformProcess::SleepNoStats(float Seconds)
{
	// Zero or less gives up the time slice without moving the testing clock.
	if (Seconds <= 0.0f)
	{
		std::this_thread::yield();
		return;
	}
	if (GSleepsMoveClock.load())
	{
		UE::Testing::AdvanceMonotonicClock(Seconds);
		// A moment of real time, so the threads the sleeper waits on still get to run.
		std::this_thread::sleep_for(std::chrono::microseconds(100));
		return;
	}
	std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
}

void FPlatformProcess::SleepInfinite()
{
	// pause returns after a signal handler has run, hence the loop.
	for (;;) { pause(); }
}

void FPlatformProcess::YieldThread()
{
	std::this_thread::yield();
}

const TCHAR* FPlatformProcess::UserSettingsDir()
{
	const FString Config = FPlatformMisc::GetEnvironmentVariable(TEXT("XDG_CONFIG_HOME"));
	// With HOME=/root and no XDG_CONFIG_HOME this gives /root/.config/.
	return Intern(Config.IsEmpty() ? HomeDir() + TEXT(".config/") : WithTrailingSlash(Config));
}

const TCHAR* FPlatformProcess::UserDir()
{
	const FString Documents = FPlatformMisc::GetEnvironmentVariable(TEXT("XDG_DOCUMENTS_DIR"));
	return Intern(Documents.IsEmpty() ? HomeDir() + TEXT("Documents/") : WithTrailingSlash(Documents));
}

const TCHAR* FPlatformProcess::UserTempDir()
{
	const FString Temp = FPlatformMisc::GetEnvironmentVariable(TEXT("TMPDIR"));
	return Intern(Temp.IsEmpty() ? FString(TEXT("/tmp/")) : WithTrailingSlash(Temp));
}

const TCHAR* FPlatformProcess::UserHomeDir()
{
	return Intern(HomeDir());
}

const TCHAR* FPlatformProcess::ComputerName()
{
	char Buffer[256] = {};
	// One byte less than the buffer is offered, so the zeroed last byte ends the text even if the
	// name was cut off.
	if (gethostname(Buffer, sizeof(Buffer) - 1) != 0) { return Intern(FString(TEXT("localhost"))); }
	return Intern(FString(std::string(Buffer)));
}

const TCHAR* FPlatformProcess::UserName(bool bOnlyAlphaNumeric)
{
	FString Name = PasswordEntryField(false);
	if (Name.IsEmpty()) { Name = FPlatformMisc::GetEnvironmentVariable(TEXT("USER")); }
	if (bOnlyAlphaNumeric)
	{
		FString Kept;
		for (int32 Index = 0; Index < Name.Len(); ++Index)
		{
			const TCHAR Char = Name[Index];
			// Only ASCII letters and digits stay: a.b-1 becomes ab1, and a name without any
			// becomes empty.
			if ((Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9')) { Kept.AppendChar(Char); }
		}
		Name = Kept;
	}
	return Intern(Name);
}

const TCHAR* FPlatformProcess::BaseDir()
{
	const FString Path = ExecutableFile();
	int32 Slash = INDEX_NONE;
	// /opt/app/tool gives /opt/app/. An unreadable path has no slash and falls back to the current
	// folder.
	if (!Path.FindLastChar(TEXT('/'), Slash)) { return Intern(FString(TEXT("./"))); }
	return Intern(Path.Left(Slash + 1));
}

const TCHAR* FPlatformProcess::ExecutablePath()
{
	return Intern(ExecutableFile());
}

const TCHAR* FPlatformProcess::ExecutableName(bool bRemoveExtension)
{
	const FString Path = ExecutableFile();
	int32 Slash = INDEX_NONE;
	FString Name = Path.FindLastChar(TEXT('/'), Slash) ? Path.RightChop(Slash + 1) : Path;
	int32 Dot = INDEX_NONE;
	// Only the last extension goes: tool.v1.bin becomes tool.v1. Dot > 0 keeps a name such as
	// .tool from becoming empty.
	if (bRemoveExtension && Name.FindLastChar(TEXT('.'), Dot) && Dot > 0) { Name = Name.Left(Dot); }
	return Intern(Name);
}

uint32 FPlatformProcess::GetCurrentProcessId()
{
	return (uint32)getpid();
}

uint32 FPlatformProcess::GetCurrentCoreNumber()
{
	const int Core = sched_getcpu();
	// A failed query reports core 0. The thread may move to another core right after the call.
	return Core < 0 ? 0u : (uint32)Core;
}

void FPlatformProcess::SetThreadName(const TCHAR* ThreadName)
{
	const FString Name(ThreadName ? ThreadName : TEXT(""));
	UE::Core::Private::SetCurrentThreadSystemName(Name);
	UE::Core::Private::FThreadRegistry::Get().RenameCurrent(Name);
}

// Matches LaunchURL, which refuses every address.
bool FPlatformProcess::CanLaunchURL(const TCHAR* URL)
{
	return false;
}

void FPlatformProcess::LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* OutError)
{
	{
		std::lock_guard<std::mutex> Lock(GProcessMutex);
		RefusedUrls().Add(FString(URL ? URL : TEXT("")));
	}
	// No other program is ever started from here, a browser included.
	if (OutError) { *OutError = TEXT("Opening addresses in another program is not supported."); }
}

namespace UE::Testing
{
	// Returns a copy made under the lock, so the caller can read it while other threads add more.
	TArray<FString> GetRefusedLaunchUrls()
	{
		std::lock_guard<std::mutex> Lock(GProcessMutex);
		return RefusedUrls();
	}

	void ClearRefusedLaunchUrls()
	{
		std::lock_guard<std::mutex> Lock(GProcessMutex);
		RefusedUrls().Empty();
	}
}
