/*
 * Stores command records by name and runs them for local and remote callers. A call copies its
 * record and hooks under the lock, passes scope, policy and schema checks, may be answered by an
 * interceptor, and otherwise runs its handler here or on the game thread. Undoable commands run
 * inside the undo hook, and counters used only on the game thread keep one caller's edits out of
 * another's undo step. Execute wraps the same path and turns its result into an envelope.
 */
#include "Commands/TeskuCommandRegistry.h"

#include "Async/Async.h"
#include "Commands/TeskuCallScope.h"
#include "Commands/TeskuPolicy.h"
#include "Commands/TeskuSchema.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/ScopeLock.h"
#include "TeskuGameThreadCall.h"
#include "TeskuLog.h"

namespace
{
	FTeskuError UnknownCommand(const FString& Name)
	{
		return FTeskuError::Service(FString::Printf(TEXT("Unknown command: %s"), *Name), TEXT("unknown_command"));
	}

	// Validate and Call pass the same root, so a dry check and a real call word their messages
	// alike.
	const TCHAR* const ParamsRoot = TEXT("params");
}

FTeskuCommandRegistry& FTeskuCommandRegistry::Get()
{
	static FTeskuCommandRegistry Instance;
	return Instance;
}

FString FTeskuCommandRegistry::UndoTitle(FName Name)
{
	return FString::Printf(TEXT("Tesku: %s"), *Name.ToString());
}

void FTeskuCommandRegistry::Register(FTeskuCommand Command)
{
	FScopeLock ScopeLock(&Lock);
	// These checks treat a bad registration as a programming error and stop the editor, instead of
	// letting a later record replace an earlier one.
	checkf(!Commands.Contains(Command.Name), TEXT("Duplicate Tesku command: %s"), *Command.Name.ToString());
	checkf(!(Command.bLocalOnly && FTeskuPolicy::IsRemoteAllowed(Command.Name)),
		TEXT("Command %s is local-only but on the remote allowlist"), *Command.Name.ToString());
	checkf(Command.Handler.IsSet(), TEXT("Command %s has no handler"), *Command.Name.ToString());
	if (!Command.Params.IsValid())
	{
		Command.Params = FTeskuSchema::Empty();
	}
	// The policy's own list wins over the builder's flag. Call and Describe read only the flag, so
	// it has to be set before the record is stored as const.
	if (FTeskuPolicy::IsLocalOnly(Command.Name))
	{
		Command.bLocalOnly = true;
	}
	// Copied first, because the order in which Add's arguments are evaluated is not fixed and the
	// other one moves Command.
	const FName Name = Command.Name;
	Commands.Add(Name, TSharedRef<const FTeskuCommand>(MakeShared<FTeskuCommand>(MoveTemp(Command))));
}

const FTeskuCommand* FTeskuCommandRegistry::Find(FName Name) const
{
	FScopeLock ScopeLock(&Lock);
	const TSharedRef<const FTeskuCommand>* Found = Commands.Find(Name);
	// The pointer stays good while the map holds the record; Reset can free it. Code that may
	// overlap a Reset should use FindShared, whose reference keeps the record alive.
	return Found ? &Found->Get() : nullptr;
}

TSharedPtr<const FTeskuCommand> FTeskuCommandRegistry::FindShared(FName Name) const
{
	FScopeLock ScopeLock(&Lock);
	const TSharedRef<const FTeskuCommand>* Found = Commands.Find(Name);
	return Found ? TSharedPtr<const FTeskuCommand>(*Found) : nullptr;
}

bool FTeskuCommandRegistry::Contains(FName Name) const
{
	return Find(Name) != nullptr;
}

int32 FTeskuCommandRegistry::Num() const
{
	FScopeLock ScopeLock(&Lock);
	return Commands.Num();
}

TArray<TSharedRef<const FTeskuCommand>> FTeskuCommandRegistry::SortedRecords() const
{
	TArray<TSharedRef<const FTeskuCommand>> Records;
	FScopeLock ScopeLock(&Lock);
	for (const auto& Entry : Commands)
	{
		Records.Add(Entry.Value);
	}
	// LexicalLess gives alphabetical order; FName's fast comparison follows internal indices,
	// which vary between runs. Callers loop over this copy after the lock is released.
	Records.Sort([](const TSharedRef<const FTeskuCommand>& A, const TSharedRef<const FTeskuCommand>& B)
		{
			return A->Name.LexicalLess(B->Name);
		});
	return Records;
}

TArray<const FTeskuCommand*> FTeskuCommandRegistry::All() const
{
	TArray<const FTeskuCommand*> Pointers;
	for (const TSharedRef<const FTeskuCommand>& Record : SortedRecords())
	{
		Pointers.Add(&Record.Get());
	}
	return Pointers;
}

TArray<FName> FTeskuCommandRegistry::Names() const
{
	TArray<FName> Result;
	for (const TSharedRef<const FTeskuCommand>& Record : SortedRecords())
	{
		Result.Add(Record->Name);
	}
	return Result;
}

TArray<FString> FTeskuCommandRegistry::Groups() const
{
	// FString keys in a TSet ignore case, so "Jobs" and "jobs" count as one group, in line with
	// the sort below.
	TSet<FString> Distinct;
	for (const TSharedRef<const FTeskuCommand>& Record : SortedRecords())
	{
		Distinct.Add(Record->Group);
	}
	TArray<FString> Result = Distinct.Array();
	Result.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	return Result;
}

void FTeskuCommandRegistry::Reset()
{
	FScopeLock ScopeLock(&Lock);
	// A call already under way holds its own reference to its record and can finish. The undo hook
	// and interceptor are kept.
	Commands.Empty();
}

TArray<FString> FTeskuCommandRegistry::Validate(FName Name, const TSharedPtr<FJsonObject>& Params) const
{
	const TSharedPtr<const FTeskuCommand> Command = FindShared(Name);
	if (!Command.IsValid())
	{
		// An unknown name is reported as a message too, so an empty array is the only sign of
		// success.
		return {FString::Printf(TEXT("unknown command %s"), *Name.ToString())};
	}
	return FTeskuSchema::ValidateObject(Command->Params, Params, ParamsRoot);
}

TSharedPtr<FJsonObject> FTeskuCommandRegistry::Capabilities(const FString& Version) const
{
	TSharedPtr<FJsonObject> Capabilities = MakeShared<FJsonObject>();
	Capabilities->SetStringField(TEXT("name"), TEXT("tesku"));
	Capabilities->SetStringField(TEXT("app"), TEXT("unreal"));
	Capabilities->SetStringField(TEXT("version"), Version);
	Capabilities->SetNumberField(TEXT("protocol"), 1);
	TArray<TSharedPtr<FJsonValue>> Descriptions;
	for (const TSharedRef<const FTeskuCommand>& Record : SortedRecords())
	{
		Descriptions.Add(MakeShared<FJsonValueObject>(Record->Describe(FTeskuPolicy::IsRemoteAllowed(Record->Name))));
	}
	Capabilities->SetArrayField(TEXT("commands"), Descriptions);
	return Capabilities;
}

void FTeskuCommandRegistry::SetUndoHook(FUndoHook Hook)
{
	FScopeLock ScopeLock(&Lock);
	UndoHook = MoveTemp(Hook);
}

bool FTeskuCommandRegistry::HasUndoHook() const
{
	FScopeLock ScopeLock(&Lock);
	return UndoHook.IsSet();
}

void FTeskuCommandRegistry::SetInterceptor(FInterceptor Hook)
{
	FScopeLock ScopeLock(&Lock);
	Interceptor = MoveTemp(Hook);
}

bool FTeskuCommandRegistry::HasInterceptor() const
{
	FScopeLock ScopeLock(&Lock);
	return Interceptor.IsSet();
}

// With an outer command started at pass depth 0, a command arriving at depth 1 gives true, while a
// nested call still at depth 0 gives false. The thread test comes before the counters because they
// have no lock and belong to the game thread.
bool FTeskuCommandRegistry::ArrivesInsideAnotherUndoStep(const FTeskuCommand& Command, const FUndoHook& Hook) const
{
	// A handler calling the registry itself is one edit, and joins its step on purpose; a command
	// that comes in through a pass of the outer command's wait is another caller's edit.
	return Command.bUndoable && Hook.IsSet() && IsInGameThread() && UndoableRuns > 0 && FTeskuJobWait::PassDepth() > OuterPassDepth;
}

FTeskuCommandResult FTeskuCommandRegistry::Run(const FTeskuCommand& Command, const TSharedPtr<FJsonObject>& Params, const FUndoHook& Hook) const
{
	if (!Command.bUndoable || !Hook.IsSet())
	{
		return Command.Handler(Params);
	}
	if (!IsInGameThread())
	{
		// Off the game thread the hook still wraps the handler, but the undo counters must not be
		// touched.
		return Hook(UndoTitle(Command.Name), [&Command, Params]() { return Command.Handler(Params); });
	}
	// This caller is already on the game thread and waits for its answer, so putting the command
	// off could block the outer one; it gets Busy instead. Posted calls are held before they reach
	// this point.
	if (ArrivesInsideAnotherUndoStep(Command, Hook))
	{
		return MakeError(FTeskuError::Busy(FString::Printf(
			TEXT("'%s' cannot run while '%s' is still running: its edits would be undone with that command's. Try again when it ends."),
			*Command.Name.ToString(), *OuterName.ToString())));
	}
	// Only the outermost run notes its depth and name; nested runs keep them. If A calls B, the
	// count goes 1, 2, 1, 0, and held calls are released only at 0.
	if (UndoableRuns == 0)
	{
		OuterPassDepth = FTeskuJobWait::PassDepth();
		OuterName = Command.Name;
	}
	++UndoableRuns;
	// Command is captured by reference, so the hook has to run the body before it returns.
	FTeskuCommandResult Result = Hook(UndoTitle(Command.Name), [&Command, Params]() { return Command.Handler(Params); });
	--UndoableRuns;
	if (UndoableRuns == 0 && HeldCalls.Num() > 0)
	{
		// In the order they came; each is queued again, so it runs on a pass of its own.
		TArray<TFunction<void()>> Held = MoveTemp(HeldCalls);
		HeldCalls.Reset();
		for (TFunction<void()>& Release : Held) { Release(); }
	}
	return Result;
}

void FTeskuCommandRegistry::PostToGameThread(const TSharedRef<FTeskuGameThreadCall>& Call, const TSharedRef<const FTeskuCommand>& Command,
	const TSharedPtr<FJsonObject>& Params, const FUndoHook& Hook) const
{
	AsyncTask(ENamedThreads::GameThread, [this, Call, Command, Params, Hook]()
		{
			// Tested before TryStart, so a held call still counts as not started and its waiting
			// caller can time out and abandon it.
			if (ArrivesInsideAnotherUndoStep(*Command, Hook))
			{
				HeldCalls.Add([this, Call, Command, Params, Hook]() { PostToGameThread(Call, Command, Params, Hook); });
				return;
			}
			// Fails when the caller has already given up, so a command reported as timed out does
			// not run later.
			if (Call->TryStart())
			{
				Call->Complete(Run(*Command, Params, Hook));
			}
		});
}

FTeskuCommandResult FTeskuCommandRegistry::RunOnGameThread(const TSharedRef<const FTeskuCommand>& Command,
	const TSharedPtr<FJsonObject>& Params, const FUndoHook& Hook, double TimeoutSeconds) const
{
	const TSharedRef<FTeskuGameThreadCall> Call = MakeShared<FTeskuGameThreadCall>();
	PostToGameThread(Call, Command, Params, Hook);

	if (!Call->WaitForAnswer(FTeskuGameThreadCall::TimeoutMilliseconds(TimeoutSeconds)))
	{
		// Starting and abandoning compete for the call. If abandoning wins, the handler never runs
		// and Timeout is true; if it loses, edits may already be under way and a timeout would
		// mislead the caller.
		if (Call->TryAbandon())
		{
			return MakeError(FTeskuError::Timeout(
				TEXT("The editor is busy (a modal dialog or a blocking task); the command could not reach the main thread in time.")));
		}
		// The command started before the time ran out: its real answer is what the caller gets.
		Call->WaitForAnswer(MAX_uint32);
	}
	return Call->TakeAnswer();
}

FTeskuCommandResult FTeskuCommandRegistry::Call(FName Name, const TSharedPtr<FJsonObject>& Params, ETeskuScope Scope, double TimeoutSeconds) const
{
	TSharedPtr<const FTeskuCommand> Found;
	FUndoHook Hook;
	FInterceptor Intercept;
	{
		// The record and both hooks are copied together and the lock is released before anything
		// runs, so a handler may use the registry and a long command does not block other threads.
		FScopeLock ScopeLock(&Lock);
		if (const TSharedRef<const FTeskuCommand>* Entry = Commands.Find(Name))
		{
			Found = *Entry;
		}
		Hook = UndoHook;
		Intercept = Interceptor;
	}
	if (!Found.IsValid())
	{
		return MakeError(UnknownCommand(Name.ToString()));
	}
	const TSharedRef<const FTeskuCommand> Command = Found.ToSharedRef();
	// From here on policy, validation, interceptor and handler all get a valid object.
	const TSharedPtr<FJsonObject> P = Params.IsValid() ? Params : MakeShared<FJsonObject>();
	const bool bRemote = Scope == ETeskuScope::Remote;

	// Refused before validation, so a remote caller gets the policy error and no schema messages.
	if (bRemote && Command->bLocalOnly)
	{
		return MakeError(FTeskuError::Policy(
			FString::Printf(TEXT("'%s' is not available over the agent connection."), *Name.ToString()), TEXT("not_allowed_remotely")));
	}
	TValueOrError<void, FTeskuError> Allowed = FTeskuPolicy::Check(Scope, Name, P);
	if (Allowed.HasError())
	{
		return MakeError(Allowed.StealError());
	}
	const TArray<FString> Messages = FTeskuSchema::ValidateObject(Command->Params, P, ParamsRoot);
	if (Messages.Num() > 0)
	{
		return MakeError(FTeskuError::InvalidParams(FString::Join(Messages, TEXT("; "))));
	}

	if (Intercept.IsSet())
	{
		FTeskuCommandResult Answer = MakeValue(TSharedPtr<FJsonObject>());
		// Asked only after the checks above, so an interceptor cannot skip policy or schema. When
		// it returns false, whatever it put in Answer is dropped and the handler runs.
		if (Intercept(Name, P, Answer))
		{
			// An interceptor stands in for the handler, so a remote caller sees no more of its answer.
			if (bRemote && Answer.HasValue())
			{
				return MakeValue(FTeskuPolicy::Redact(Answer.GetValue()));
			}
			return Answer;
		}
	}

	// A command without the main-thread flag runs on whichever thread called. TimeoutSeconds
	// matters only for the posted path; a handler run here takes as long as it takes.
	const bool bHere = !Command->bMainThread || IsInGameThread();
	FTeskuCommandResult Result = MakeValue(TSharedPtr<FJsonObject>());
	if (bHere)
	{
		const FTeskuCallScope CallScope(Scope);
		Result = Run(*Command, P, Hook);
	}
	else
	{
		Result = RunOnGameThread(Command, P, Hook, TimeoutSeconds);
	}
	if (Result.HasError())
	{
		return Result;
	}
	TSharedPtr<FJsonObject> Object = Result.StealValue();
	// A handler may succeed without an object; the caller then gets an empty one and need not test
	// for null.
	if (!Object.IsValid())
	{
		Object = MakeShared<FJsonObject>();
	}
	return MakeValue(bRemote ? FTeskuPolicy::Redact(Object) : Object);
}

FTeskuEnvelope FTeskuCommandRegistry::Execute(FName Name, const TSharedPtr<FJsonObject>& Params, ETeskuScope Scope, double TimeoutSeconds) const
{
	FTeskuCommandResult Result = Call(Name, Params, Scope, TimeoutSeconds);
	if (Result.HasError())
	{
		const FTeskuError& Error = Result.GetError();
		// Refusals and bad parameters are the caller's mistakes and go back without a log line;
		// other failures are logged too.
		if (Error.Kind != ETeskuErrorKind::Policy && Error.Kind != ETeskuErrorKind::InvalidParams)
		{
			UE_LOG(LogTesku, Verbose, TEXT("%s failed: %s (%s)"), *Name.ToString(), *Error.Message, *Error.EnvelopeCode());
		}
		return FTeskuEnvelope::Failure(Error);
	}
	return FTeskuEnvelope::Success(Result.GetValue());
}

FTeskuEnvelope FTeskuCommandRegistry::Execute(const FString& Name, const TSharedPtr<FJsonObject>& Params, ETeskuScope Scope, double TimeoutSeconds) const
{
	// FNAME_Find looks the text up without adding it. The name table never shrinks, so creating a
	// name for each unknown request would grow it for the whole session.
	const FName Existing(*Name, FNAME_Find);
	// Text with no existing name cannot match a command, and failing here keeps the caller's own
	// text in the message. Empty text and "None" really mean NAME_None and go on to Call's
	// look-up.
	if (Existing.IsNone() && !Name.IsEmpty() && !Name.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		const FTeskuError Error = UnknownCommand(Name);
		UE_LOG(LogTesku, Verbose, TEXT("%s failed: %s (%s)"), *Name, *Error.Message, *Error.EnvelopeCode());
		return FTeskuEnvelope::Failure(Error);
	}
	return Execute(Existing, Params, Scope, TimeoutSeconds);
}
