// GLog and its built-in devices: the console (standard output) and the project's log file.
#include "Misc/OutputDeviceRedirector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>
#include <vector>
#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "Misc/DateTime.h"
#include "Misc/Paths.h"
#include "Misc/ProjectState.h"
#include "HAL/PlatformTime.h"

DEFINE_LOG_CATEGORY(LogTemp);
DEFINE_LOG_CATEGORY(LogCore);

FOutputDevice::~FOutputDevice() = default;

FString FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message)
{
	// Only the last three digits of the frame counter are shown, padded to width three: frame
	// 12345 prints [345] and frame 7 prints [  7].
	FString Line = FString::Printf(TEXT("[%s][%3llu]"), *FDateTime::UtcNow().ToString(TEXT("%Y.%m.%d-%H.%M.%S:%s")),
		(unsigned long long)(GFrameCounter.load(std::memory_order_relaxed) % 1000));
	if (!Category.IsNone())
	{
		Line += Category.ToString();
		Line += TEXT(": ");
		const ELogVerbosity::Type Level = (ELogVerbosity::Type)(Verbosity & ELogVerbosity::VerbosityMask);
		// Log is the unmarked level: it gives "LogTemp: text", while a warning gives "LogTemp:
		// Warning: text". Without a category the level is left out too.
		if (Level != ELogVerbosity::Log)
		{
			Line += ToString(Level);
			Line += TEXT(": ");
		}
	}
	if (Message) { Line += Message; }
	return Line;
}

namespace
{
	/** Backups of a project's log kept from earlier runs, newest first; older ones are removed. */
	constexpr int32 MaxLogBackups = 10;

	/**
	 * Every line goes to standard output, Errors and Warnings included, as the engine's console
	 * output does; a program's stdout is then the whole log in order.
	 */
	class FOutputDeviceConsole final : public FOutputDevice
	{
	public:
		using FOutputDevice::Serialize;
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			const FString Line = FOutputDeviceHelper::FormatLogLine(Verbosity, Category, V) + TEXT("\n");
			const FTCHARToUTF8 Utf8(Line);
			std::fwrite(Utf8.Get(), 1, (size_t)Utf8.Length(), stdout);
			// Flushing after each line keeps text from being lost in the stdio buffer if the
			// process dies.
			std::fflush(stdout);
		}
		void Flush() override { std::fflush(stdout); }
		bool CanBeUsedOnAnyThread() const override { return true; }
	};

	/**
	 * Saved/Logs/<Project>.log of the project, once a project was given. The file follows the
	 * project when it changes; a log found there from an earlier run is kept as a backup.
	 */
	class FOutputDeviceProjectFile final : public FOutputDevice
	{
	public:
		using FOutputDevice::Serialize;
		~FOutputDeviceProjectFile() override { Close(); }

		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Checked for every line, which is how the file follows a project change; without a
			// project the line is dropped here.
			if (!Open()) { return; }
			const FString Line = FOutputDeviceHelper::FormatLogLine(Verbosity, Category, V) + TEXT("\n");
			const FTCHARToUTF8 Utf8(Line);
			const ssize_t Written = write(Descriptor, Utf8.Get(), (size_t)Utf8.Length());
			(void)Written;
		}

		void Flush() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Asks the system to put the written data on disk, which write alone does not do.
			if (Descriptor >= 0) { fdatasync(Descriptor); }
		}

		void TearDown() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// SeenGeneration is kept, so later lines do not reopen the file until the project
			// generation differs from the one last seen.
			Close();
		}

		bool CanBeUsedOnAnyThread() const override { return true; }

		FString GetPath()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return OpenPath;
		}

	private:
		// Caller holds Mutex. Returns whether a descriptor is ready for writing.
		bool Open()
		{
			const uint32 Generation = UE::Core::Private::GetProjectGeneration();
			if (Generation == SeenGeneration) { return Descriptor >= 0; }
			// Recorded before the attempt, so a failed open is not retried for every line. The
			// generation is read before the project info, so a change in between is noticed on the
			// next line.
			SeenGeneration = Generation;
			const UE::Core::Private::FProjectInfo Project = UE::Core::Private::GetProjectInfo();
			if (!Project.bExplicit) { Close(); return false; }
			const FString Path = Project.Dir + TEXT("Saved/Logs/") + Project.Name + TEXT(".log");
			// The generation can change while the path stays the same; without this check the log
			// in use would be moved away as a backup.
			if (Path == OpenPath && Descriptor >= 0) { return true; }
			Close();
			// Plain POSIX calls: the file manager logs its own failures, which would come back here.
			const FString Folder = FPaths::GetPath(Path);
			MakeFolders(Folder);
			const std::string Target = FTCHARToUTF8(Path).Get();
			if (access(Target.c_str(), F_OK) == 0)
			{
				// The earlier log is renamed, since opening with O_TRUNC below would erase it.
				const FString Backup = Folder / (Project.Name + TEXT("-backup-") + FDateTime::UtcNow().ToString() + TEXT(".log"));
				rename(Target.c_str(), FTCHARToUTF8(Backup).Get());
				PurgeOldBackups(Folder, Project.Name);
			}
			// O_APPEND puts each write at the end of the file, and O_CLOEXEC keeps the descriptor
			// out of programs started by this process.
			Descriptor = open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
			OpenPath = Descriptor >= 0 ? Path : FString();
			return Descriptor >= 0;
		}

		/** Keeps the newest MaxLogBackups backups of the project's log; their names sort by date. */
		static void PurgeOldBackups(const FString& Folder, const FString& ProjectName)
		{
			// The "-backup-" part keeps the current log itself out of the list.
			const std::string Prefix = std::string(FTCHARToUTF8(ProjectName + TEXT("-backup-")).Get());
			std::vector<std::string> Backups;
			if (DIR* Listing = opendir(FTCHARToUTF8(Folder).Get()))
			{
				while (const dirent* Entry = readdir(Listing))
				{
					const std::string Name = Entry->d_name;
					if (Name.rfind(Prefix, 0) == 0 && Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".log") == 0) { Backups.push_back(Name); }
				}
				closedir(Listing);
			}
			if ((int32)Backups.size() <= MaxLogBackups) { return; }
			std::sort(Backups.begin(), Backups.end());
			const std::string Base = std::string(FTCHARToUTF8(Folder).Get()) + "/";
			// The oldest names sort first. With 12 backups and a limit of 10, indexes 0 and 1 pass
			// the test and are deleted.
			for (size_t Index = 0; Index + MaxLogBackups < Backups.size(); ++Index) { unlink((Base + Backups[Index]).c_str()); }
		}

		static void MakeFolders(const FString& Folder)
		{
			TArray<FString> Parts;
			// Empty parts are dropped and each part gets a leading slash, so the folder is taken
			// as absolute: "/a/b" creates "/a" and then "/a/b". For a folder that exists, mkdir
			// just fails and the loop goes on.
			Folder.ParseIntoArray(Parts, TEXT("/"), true);
			FString Current;
			for (const FString& Part : Parts)
			{
				Current += TEXT("/") + Part;
				mkdir(FTCHARToUTF8(Current).Get(), 0777);
			}
		}

		void Close()
		{
			if (Descriptor >= 0) { close(Descriptor); }
			// Resetting the descriptor makes a second Close harmless, as when the destructor
			// follows TearDown.
			Descriptor = -1;
			OpenPath.Reset();
		}

		// Not recursive, so nothing called while it is held may log: the line would come back to
		// Serialize on the same thread and block.
		std::mutex Mutex;
		int Descriptor = -1;
		// Starting at 0 means generation 0 counts as already seen, with no file open.
		uint32 SeenGeneration = 0;
		// Empty whenever no file is open.
		FString OpenPath;
	};

	/** Devices are called while the lock is held, so a removed device is never called afterwards. */
	struct FRedirectorState
	{
		// Recursive so that a device can log, or add and remove devices, from inside its own
		// Serialize.
		std::recursive_mutex Mutex;
		// Not owned: a device must be removed before it is destroyed. Lines reach the devices in
		// this order, console first.
		std::vector<FOutputDevice*> Devices;
		FOutputDeviceConsole Console;
		FOutputDeviceProjectFile File;

		FRedirectorState()
		{
			Devices.push_back(&Console);
			Devices.push_back(&File);
		}
	};

	FRedirectorState& State()
	{
		static FRedirectorState* Instance = new FRedirectorState(); // never destroyed: lines may come from static destructors
		return *Instance;
	}
}

FOutputDeviceRedirector* FOutputDeviceRedirector::Get()
{
	static FOutputDeviceRedirector* Instance = new FOutputDeviceRedirector();
	return Instance;
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* OutputDevice)
{
	if (!OutputDevice) { return; }
	FRedirectorState& S = State();
	std::lock_guard<std::recursive_mutex> Lock(S.Mutex);
	// Adding a device twice has no effect, so it never gets a line twice.
	if (std::find(S.Devices.begin(), S.Devices.end(), OutputDevice) == S.Devices.end()) { S.Devices.push_back(OutputDevice); }
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* OutputDevice)
{
	FRedirectorState& S = State();
	// Waits for a line being written on another thread, so the device is no longer in use there
	// once this returns.
	std::lock_guard<std::recursive_mutex> Lock(S.Mutex);
	S.Devices.erase(std::remove(S.Devices.begin(), S.Devices.end(), OutputDevice), S.Devices.end());
}

bool FOutputDeviceRedirector::IsRedirectingTo(FOutputDevice* OutputDevice)
{
	FRedirectorState& S = State();
	std::lock_guard<std::recursive_mutex> Lock(S.Mutex);
	return std::find(S.Devices.begin(), S.Devices.end(), OutputDevice) != S.Devices.end();
}

void FOutputDeviceRedirector::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	Serialize(V, Verbosity, Category, FPlatformTime::Seconds());
}

void FOutputDeviceRedirector::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, const double Time)
{
	FRedirectorState& S = State();
	std::lock_guard<std::recursive_mutex> Lock(S.Mutex);
	// A copy: a device may add or remove devices while it is called.
	const std::vector<FOutputDevice*> Devices = S.Devices;
	for (FOutputDevice* Device : Devices)
	{
		// Looks in the live list again, because a device called earlier in this loop may have
		// removed this one, and its pointer could be dangling.
		if (std::find(S.Devices.begin(), S.Devices.end(), Device) != S.Devices.end()) { Device->Serialize(V ? V : TEXT(""), Verbosity, Category, Time); }
	}
}

void FOutputDeviceRedirector::Flush()
{
	FRedirectorState& S = State();
	std::lock_guard<std::recursive_mutex> Lock(S.Mutex);
	// Walks the live list without a copy, so a device must not add or remove devices from its
	// Flush.
	for (FOutputDevice* Device : S.Devices) { Device->Flush(); }
}

void FOutputDeviceRedirector::TearDown()
{
	FRedirectorState& S = State();
	std::lock_guard<std::recursive_mutex> Lock(S.Mutex);
	// Flush comes first because the project file closes its descriptor in TearDown and could not
	// sync afterwards. The devices stay registered.
	for (FOutputDevice* Device : S.Devices) { Device->Flush(); Device->TearDown(); }
}

namespace UE::Logging::Private
{
	void WriteLogLine(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message)
	{
		GLog->Serialize(*Message, Verbosity, Category.GetCategoryName());
	}

	void WriteFatalLogLine(const FLogCategoryBase& Category, const char* File, int32 Line, const FString& Message)
	{
		// Set before the line goes out, so code run by the devices can already see it.
		GIsCriticalError = true;
		GLog->Serialize(*Message, ELogVerbosity::Fatal, Category.GetCategoryName());
		// Needed here because abort runs no destructors or exit handlers that could do it later.
		GLog->Flush();
		// Written straight to stderr, so the message and its source position appear there whatever
		// devices are registered.
		std::fprintf(stderr, "Fatal error: [File:%s] [Line: %d]\n%s\n", File, Line, TCHAR_TO_UTF8(*Message));
		std::fflush(stderr);
		std::abort();
	}
}
