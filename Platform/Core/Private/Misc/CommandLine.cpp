/*
 * Holds the process command line behind a mutex and builds one from argv. Set replaces both the
 * current and the original text, while Append extends only the current one. Both then notify the
 * project code of the change.
 */
#include "Misc/CommandLine.h"

#include <mutex>
#include "Containers/StringConv.h"

namespace UE::Core::Private
{
	/** Called when the command line changes, so the project folder is found again. */
	void OnCommandLineChanged();
}

namespace
{
	struct FCommandLineState
	{
		std::mutex Mutex;
		FString Current;
		FString Original;
		bool bInitialized = false;
	};

	FCommandLineState& CommandLineState()
	{
		// Allocated once and not deleted, so it stays usable while other static objects are
		// destroyed at exit.
		static FCommandLineState* Instance = new FCommandLineState();
		return *Instance;
	}
}

bool FCommandLine::Set(const TCHAR* NewCommandLine)
{
	{
		FCommandLineState& S = CommandLineState();
		std::lock_guard<std::mutex> Lock(S.Mutex);
		S.Current = NewCommandLine ? NewCommandLine : TEXT("");
		S.Original = S.Current;
		S.bInitialized = true;
	}
	// Called after the inner scope releases the mutex, so the handler can call Get without
	// deadlocking.
	UE::Core::Private::OnCommandLineChanged();
	return true;
}

void FCommandLine::Append(const TCHAR* AppendString)
{
	{
		FCommandLineState& S = CommandLineState();
		std::lock_guard<std::mutex> Lock(S.Mutex);
		S.Current += AppendString;
	}
	UE::Core::Private::OnCommandLineChanged();
}

const TCHAR* FCommandLine::Get()
{
	FCommandLineState& S = CommandLineState();
	std::lock_guard<std::mutex> Lock(S.Mutex);
	// The pointer refers to the stored string, not a copy, and a later Set or Append may
	// invalidate it.
	return *S.Current;
}

const TCHAR* FCommandLine::GetOriginal()
{
	FCommandLineState& S = CommandLineState();
	std::lock_guard<std::mutex> Lock(S.Mutex);
	return *S.Original;
}

bool FCommandLine::IsInitialized()
{
	FCommandLineState& S = CommandLineState();
	std::lock_guard<std::mutex> Lock(S.Mutex);
	return S.bInitialized;
}

FString FCommandLine::BuildFromArgV(const TCHAR* Prefix, int32 ArgC, char** ArgV, const TCHAR* Suffix)
{
	FString Result = Prefix ? Prefix : TEXT("");
	// Starts at 1 to skip the program name.
	for (int32 Index = 1; Index < ArgC; ++Index)
	{
		FString Arg(UTF8_TO_TCHAR(ArgV[Index]));
		if (!Result.IsEmpty()) { Result += TEXT(" "); }
		if (Arg.Contains(TEXT(" ")) || Arg.Contains(TEXT("\t")))
		{
			// key=value with spaces keeps the key outside the quotes, as the value parser expects.
			int32 Equals = INDEX_NONE;
			// -map=My Level becomes -map="My Level". If a space comes before the '=', the whole
			// argument is quoted instead.
			if (Arg.FindChar(u'=', Equals) && !Arg.Left(Equals).Contains(TEXT(" ")))
			{
				Result += Arg.Left(Equals + 1) + TEXT("\"") + Arg.Mid(Equals + 1) + TEXT("\"");
			}
			else
			{
				Result += TEXT("\"") + Arg + TEXT("\"");
			}
		}
		else
		{
			Result += Arg;
		}
	}
	if (Suffix && *Suffix)
	{
		if (!Result.IsEmpty()) { Result += TEXT(" "); }
		Result += Suffix;
	}
	return Result;
}
