// FTeskuCommandRegistry: the process-wide table of named commands and the one road by which every
// caller, local or remote, runs them.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Commands/TeskuCommand.h"
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuScope.h"

class FTeskuGameThreadCall;

class TESKUCORE_API FTeskuCommandRegistry
{
public:
	/** The work an undoable run hands to the undo hook. */
	using FWork = TFunction<FTeskuCommandResult()>;
	/** Runs the work inside one editor transaction of that title and answers what the work answered. */
	using FUndoHook = TFunction<FTeskuCommandResult(const FString& Title, FWork Work)>;
	/** May answer a call in place of the handler: returns true after filling the answer. */
	using FInterceptor = TFunction<bool(FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)>;

	static FTeskuCommandRegistry& Get();

	/** Adds a command; a duplicate name, a local-only command on the remote allowlist or a missing
	 *  handler is a programming error and stops the process. */
	void Register(FTeskuCommand Command);
	/** The record, or null. It lives until Reset (a later Register never moves it). */
	const FTeskuCommand* Find(FName Name) const;
	/** The record, shared, so it outlives a Reset; null when not registered. */
	TSharedPtr<const FTeskuCommand> FindShared(FName Name) const;
	bool Contains(FName Name) const;
	int32 Num() const;
	/** Every record, sorted by name; the pointers live until Reset. */
	TArray<const FTeskuCommand*> All() const;
	/** The names of All(), in the same order. */
	TArray<FName> Names() const;
	/** The distinct groups, sorted without regard to case. */
	TArray<FString> Groups() const;
	/** Removes every record; the hooks stay bound. */
	void Reset();

	/** The schema's messages for these parameters, or "unknown command <name>". No scope or policy. */
	TArray<FString> Validate(FName Name, const TSharedPtr<FJsonObject>& Params) const;
	/** {"name": "tesku", "app": "unreal", "version", "protocol": 1, "commands": [descriptions]}. */
	TSharedPtr<FJsonObject> Capabilities(const FString& Version) const;

	/** Runs a command: look-up, scope and policy, validation, the interceptor, the game-thread hop
	 *  for main-thread commands (waiting up to TimeoutSeconds from another thread), the undo hook, and
	 *  redaction in the remote scope. */
	FTeskuCommandResult Call(FName Name, const TSharedPtr<FJsonObject>& Params, ETeskuScope Scope, double TimeoutSeconds) const;
	/** Call, answered as an envelope. */
	FTeskuEnvelope Execute(FName Name, const TSharedPtr<FJsonObject>& Params, ETeskuScope Scope, double TimeoutSeconds) const;
	/** Execute for a name that arrives as text from outside: a name the process has never seen is
	 *  answered as unknown without being added to the name table, so callers cannot grow it. */
	FTeskuEnvelope Execute(const FString& Name, const TSharedPtr<FJsonObject>& Params, ETeskuScope Scope, double TimeoutSeconds) const;

	/** Bound by the editor module at start-up; an unbound hook lets undoable commands run directly. */
	void SetUndoHook(FUndoHook Hook);
	bool HasUndoHook() const;
	/** Unbound in normal operation; tests and tools bind it. */
	void SetInterceptor(FInterceptor Hook);
	bool HasInterceptor() const;

	/** The title of the transaction an undoable command runs in. */
	static FString UndoTitle(FName Name);

private:
	FTeskuCommandRegistry() = default;
	FTeskuCommandRegistry(const FTeskuCommandRegistry&) = delete;
	FTeskuCommandRegistry& operator=(const FTeskuCommandRegistry&) = delete;

	/** Every record, shared and sorted by name, taken under the lock. */
	TArray<TSharedRef<const FTeskuCommand>> SortedRecords() const;
	/** The handler, inside the undo hook when the command is undoable and a hook is bound. */
	FTeskuCommandResult Run(const FTeskuCommand& Command, const TSharedPtr<FJsonObject>& Params, const FUndoHook& Hook) const;
	FTeskuCommandResult RunOnGameThread(const TSharedRef<const FTeskuCommand>& Command, const TSharedPtr<FJsonObject>& Params,
		const FUndoHook& Hook, double TimeoutSeconds) const;
	/** Queues the call on the game thread, where it starts unless it arrives inside another
	 *  command's undo step: then it is held until that command ends. */
	void PostToGameThread(const TSharedRef<FTeskuGameThreadCall>& Call, const TSharedRef<const FTeskuCommand>& Command,
		const TSharedPtr<FJsonObject>& Params, const FUndoHook& Hook) const;
	/** Game thread: an undoable command reached through a wait's engine-loop pass while another
	 *  undoable command waits would record its edits in that command's undo step. */
	bool ArrivesInsideAnotherUndoStep(const FTeskuCommand& Command, const FUndoHook& Hook) const;

	FUndoHook UndoHook;
	FInterceptor Interceptor;
	/** Records are immutable once added and shared with the calls that use them, so a Register or a
	 *  Reset while calls are in flight never pulls a record out from under one. */
	TMap<FName, TSharedRef<const FTeskuCommand>> Commands;
	mutable FCriticalSection Lock;

	/** Game thread only: the undoable commands running now (one inside another when a handler
	 *  calls the registry), the wait depth the outermost started at, and the calls from other
	 *  threads held until it ends. */
	mutable int32 UndoableRuns = 0;
	mutable int32 OuterPassDepth = 0;
	mutable FName OuterName;
	mutable TArray<TFunction<void()>> HeldCalls;
};
