// The MCP endpoint's tools: their list with input schemas, and the calls that search, describe
// and run commands and wait for their jobs without holding the game thread.
#include "Server/TeskuMcpServer.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuPolicy.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerResponse.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpJson.h"
#include "Server/TeskuWait.h"
#include "TeskuError.h"

using namespace UE::Tesku::Mcp;

namespace
{
	// Makes one entry of the tool list. "inputSchema" is written even for a tool without
	// parameters, because MCP requires it; Required is used only when there are properties.
	TSharedPtr<FJsonObject> Tool(const TCHAR* Name, const TCHAR* Description, const TArray<FTeskuSchemaProperty>& Properties, const TArray<FString>& Required)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Name);
		Entry->SetStringField(TEXT("description"), Description);
		Entry->SetObjectField(TEXT("inputSchema"), Properties.IsEmpty() ? FTeskuSchema::Empty() : FTeskuSchema::Object(Properties, Required));
		return Entry;
	}

	// Runs a registered command by name in the local scope, under the server's main-thread
	// time-out. Params may be null, as it is for tesku_state.
	FTeskuEnvelope Run(const TCHAR* Command, const TSharedPtr<FJsonObject>& Params)
	{
		return FTeskuCommandRegistry::Get().Execute(FString(Command), Params, ETeskuScope::Local, FTeskuMcpServer::MainThreadTimeoutSeconds);
	}

	// A command that failed is still a JSON-RPC result, with isError true and the envelope as its
	// content, so the caller of the tool can read why. RpcError is kept for faults of the
	// protocol, such as an unknown tool name.
	TSharedPtr<FJsonObject> EnvelopeResult(const TSharedPtr<FJsonValue>& Id, const FTeskuEnvelope& Envelope)
	{
		return RpcResult(Id, ToolResult(Envelope.Body, !Envelope.Ok()));
	}

	/** A parameter object of one number member, read as an integer (Default when it is not a
	 *  number), or an empty object when the argument is absent so the command's own default holds. */
	TSharedPtr<FJsonObject> OptionalInteger(const TSharedPtr<FJsonObject>& Args, const TCHAR* Name, int32 Default)
	{
		TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		if (FTeskuParams::Has(Args, Name)) { Params->SetNumberField(Name, FTeskuParams::Int(Args, Name, Default)); }
		return Params;
	}

	// Gives one of two shapes: the groups with their command counts when neither a query nor a
	// group is given, otherwise the matching commands.
	TSharedPtr<FJsonObject> SearchCommands(const TSharedPtr<FJsonObject>& Args)
	{
		const FString Query = FTeskuParams::Str(Args, TEXT("query"), FString()).ToLower();
		const FString Group = FTeskuParams::Str(Args, TEXT("group"), FString());
		const FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();

		if (Query.IsEmpty() && Group.IsEmpty())
		{
			const TArray<const FTeskuCommand*> All = Registry.All();
			TArray<TSharedPtr<FJsonValue>> Groups;
			for (const FString& Name : Registry.Groups())
			{
				int32 Count = 0;
				for (const FTeskuCommand* Command : All) { Count += Command->Group == Name ? 1 : 0; }
				TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("group"), Name);
				Entry->SetNumberField(TEXT("commands"), Count);
				Groups.Add(MakeShared<FJsonValueObject>(Entry));
			}
			Result->SetArrayField(TEXT("groups"), Groups);
			Result->SetStringField(TEXT("hint"), TEXT("Call tesku_search with a group or a query to list commands."));
			return Result;
		}

		TArray<FString> Words;
		// With a group but no query there are no words, every command passes the word test and the
		// whole group is listed. A query of spaces alone is not empty, so without a group it lists
		// all commands instead of the groups.
		Query.ParseIntoArrayWS(Words);
		TArray<TSharedPtr<FJsonValue>> Found;
		for (const FTeskuCommand* Command : Registry.All())
		{
			if (!Group.IsEmpty() && Command->Group != Group) { continue; }
			// Both sides are in lower case, so the case-sensitive search below ignores the case
			// the client typed. Each word must occur somewhere in the name, description or group,
			// in any order and also inside longer words: "mesh import" finds a command described
			// as "Imports a static mesh".
			const FString Text = (Command->Name.ToString() + TEXT(" ") + Command->Description + TEXT(" ") + Command->Group).ToLower();
			bool bAll = true;
			for (const FString& Word : Words) { bAll = bAll && Text.Contains(Word, ESearchCase::CaseSensitive); }
			if (!bAll) { continue; }
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("name"), Command->Name.ToString());
			Entry->SetStringField(TEXT("group"), Command->Group);
			Entry->SetStringField(TEXT("description"), Command->Description);
			Entry->SetBoolField(TEXT("returns_job"), Command->bReturnsJob);
			Found.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Result->SetArrayField(TEXT("commands"), Found);
		return Result;
	}

	/** The wait's tool result: the wait object with the start result's other members beside it. */
	TSharedPtr<FJsonObject> WaitToolResult(const TSharedRef<FTeskuJob>& Job, int64 Cursor, const TSharedPtr<FJsonObject>& StartResult, bool bFinal)
	{
		const TSharedPtr<FJsonObject> Result = FTeskuWait::JobWaitResult(Job, Cursor, bFinal);
		if (StartResult.IsValid())
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : StartResult->Values)
			{
				// The wait's own members win over those of the start result, because they describe
				// the job as it is now and the start result as it was.
				if (!Result->HasField(Field.Key)) { Result->SetField(Field.Key, Field.Value); }
			}
		}
		const ETeskuJobStatus Status = Job->GetStatus();
		// Only a final answer can be an error. When the time-out passes first, the reply is a
		// success that shows an unfinished job, and the client is expected to wait again.
		const bool bFailed = bFinal && (Status == ETeskuJobStatus::Failed || Status == ETeskuJobStatus::Cancelled);
		// The envelope is a success even for a failed job, since the wait itself worked; only
		// isError tells the two apart.
		return ToolResult(FTeskuEnvelope::Success(Result).Body, bFailed);
	}

	/** Answers once the job is finalized or the time-out passes; at once without a callback, with
	 *  a time-out of 0 or for a job that is finalized already. */
	TSharedPtr<FJsonObject> JobWait(const TSharedPtr<FJsonValue>& Id, const FString& JobId, double TimeoutSeconds, int64 Cursor,
		const TSharedPtr<FJsonObject>& StartResult, const FHttpResultCallback* OnComplete, bool& bOutDeferred)
	{
		// An unknown or empty id is reported as a tool error, not as a JSON-RPC error.
		const TSharedPtr<FTeskuJob> Found = FTeskuJobManager::Get().Find(JobId);
		if (!Found.IsValid()) { return RpcResult(Id, ToolText(TEXT("No such job."), true)); }
		const TSharedRef<FTeskuJob> Job = Found.ToSharedRef();

		// All three conditions are needed to defer: a callback to answer through, a job that still
		// runs, and time to wait. A time-out of 0 thus works as a plain look at the job.
		if (OnComplete && !Job->bFinalized.load() && TimeoutSeconds > 0.0)
		{
			bOutDeferred = true;
			// The first function is the check for a finished job and returns null while it runs;
			// the second builds the answer for the time-out. Both capture by value, because they
			// can run after this call has returned, and the shared reference keeps the job alive
			// until then.
			FTeskuHttpHost::Get().Defer(*OnComplete,
				[Job, Cursor, StartResult, Id]() -> TUniquePtr<FHttpServerResponse>
				{
					if (!Job->bFinalized.load()) { return nullptr; }
					return FTeskuHttpHost::Json(200, RpcResult(Id, WaitToolResult(Job, Cursor, StartResult, true)));
				},
				TimeoutSeconds,
				[Job, Cursor, StartResult, Id]() { return FTeskuHttpHost::Json(200, RpcResult(Id, WaitToolResult(Job, Cursor, StartResult, false))); });
			// Null goes together with bOutDeferred being true: the caller must send nothing, as
			// the HTTP host now holds the reply.
			return nullptr;
		}
		return RpcResult(Id, WaitToolResult(Job, Cursor, StartResult, Job->bFinalized.load()));
	}

	/** Why the arguments of tesku_run cannot run a command, or nothing. A slip such as params sent
	 *  as JSON text must not run the command with its defaults instead of what was asked. */
	TOptional<FTeskuError> CheckRunArguments(const TSharedPtr<FJsonObject>& Args)
	{
		const TSharedPtr<FJsonValue> Command = Args.IsValid() ? Args->TryGetField(TEXT("command")) : nullptr;
		// Absent, null and empty all mean that no command was named and share one message; a value
		// of another type, such as 5, gets its own below.
		if (!Command.IsValid() || Command->IsNull() || (Command->Type == EJson::String && Command->AsString().IsEmpty()))
		{
			return FTeskuError::InvalidParams(TEXT("command is required: the name of a command, as tesku_search lists them."));
		}
		if (Command->Type != EJson::String)
		{
			return FTeskuError::InvalidParams(TEXT("command must be a string: the name of a command, as tesku_search lists them."));
		}
		// An absent or null params runs the command with its defaults.
		const TSharedPtr<FJsonValue> Params = Args->TryGetField(TEXT("params"));
		// For example {"params": "{\"name\": \"A\"}"} holds a string, not an object, and is
		// refused here. Read as an object member later, it would count as missing.
		if (Params.IsValid() && !Params->IsNull() && Params->Type != EJson::Object)
		{
			return FTeskuError::InvalidParams(TEXT("params must be a JSON object of the command's parameters, such as {\"name\": \"value\"}, not text or another value."));
		}
		return {};
	}

	// Checks the arguments, then takes one of three ways: batch_wait, a command that blocks on one
	// job, or an ordinary command that may be followed by a wait. The waiting commands are picked
	// out before Execute so that an HTTP request can be answered later instead of holding the game
	// thread.
	TSharedPtr<FJsonObject> RunTool(const TSharedPtr<FJsonValue>& Id, const TSharedPtr<FJsonObject>& Args, const FHttpResultCallback* OnComplete, bool& bOutDeferred)
	{
		if (const TOptional<FTeskuError> Refused = CheckRunArguments(Args)) { return EnvelopeResult(Id, FTeskuEnvelope::Failure(*Refused)); }
		// Looked up, never added: a name nobody registered must not grow the name table.
		const FString CommandText = StringMember(Args, TEXT("command"), FString());
		// A name that is not in the table becomes NAME_None, which matches none of the tests
		// below. Execute is therefore given the text, which still says what the client asked for.
		const FName Command(*CommandText, FNAME_Find);
		const TSharedPtr<FJsonObject> Params = FTeskuParams::Obj(Args, TEXT("params"));

		// FName comparison ignores letter case, so "Batch_Wait" takes this way too.
		if (Command == FName(TEXT("batch_wait")))
		{
			if (OnComplete)
			{
				bOutDeferred = true;
				FTeskuWait::DeferBatchWait(Params,
					[Id](const FTeskuEnvelope& Envelope) { return FTeskuHttpHost::Json(200, EnvelopeResult(Id, Envelope)); },
					*OnComplete);
				return nullptr;
			}
			// Without a callback there is nobody to answer later, so the command runs directly and
			// its envelope is the reply.
			return EnvelopeResult(Id, FTeskuCommandRegistry::Get().Execute(CommandText, Params, ETeskuScope::Local, FTeskuMcpServer::MainThreadTimeoutSeconds));
		}
		if (FTeskuWait::IsBlockingCommand(Command))
		{
			// Here the job id, time-out and cursor come from the command's own params. With
			// wait=true below, the time-out stands beside "command" in the tool's arguments
			// instead.
			return JobWait(Id, FTeskuParams::Str(Params, TEXT("job_id"), FString()), FTeskuParams::Num(Params, TEXT("timeout"), FTeskuMcpServer::DefaultWaitSeconds),
				FTeskuParams::Int(Params, TEXT("cursor"), 0), nullptr, OnComplete, bOutDeferred);
		}

		const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(CommandText, Params, ETeskuScope::Local, FTeskuMcpServer::MainThreadTimeoutSeconds);
		// "wait" is looked at only after a successful start; a command that failed returns its
		// error at once.
		if (Envelope.Ok() && FTeskuParams::Bool(Args, TEXT("wait"), false))
		{
			const TSharedPtr<FJsonObject> StartResult = FTeskuParams::Obj(Envelope.Body, TEXT("result"));
			const FString JobId = FTeskuParams::Str(StartResult, TEXT("job_id"), FString());
			// A command that started no job has nothing to wait for, so "wait" has no effect and
			// its result is returned as it is.
			if (JobId.IsEmpty()) { return RpcResult(Id, ToolResult(Envelope.Body, false)); }
			// Cursor 0 asks for the log from its beginning, as the client has seen none of it yet.
			// StartResult is passed along so that what the command returned besides the job id is
			// not lost.
			return JobWait(Id, JobId, FTeskuParams::Num(Args, TEXT("timeout"), FTeskuMcpServer::DefaultWaitSeconds), 0, StartResult, OnComplete, bOutDeferred);
		}
		return EnvelopeResult(Id, Envelope);
	}

	// Translates each action into a registered command, so that listing, reading and cancelling
	// jobs go through the same Execute as tesku_run.
	TSharedPtr<FJsonObject> JobsTool(const TSharedPtr<FJsonValue>& Id, const TSharedPtr<FJsonObject>& Args)
	{
		const FString Action = FTeskuParams::Str(Args, TEXT("action"), FString());
		TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		if (Action == TEXT("list"))
		{
			Params->SetBoolField(TEXT("active_only"), FTeskuParams::Bool(Args, TEXT("active_only"), false));
			return EnvelopeResult(Id, Run(TEXT("list_jobs"), Params));
		}
		if (Action == TEXT("get") || Action == TEXT("cancel"))
		{
			// A missing job_id is passed on as empty text, which leaves the answer to the command.
			Params->SetStringField(TEXT("job_id"), FTeskuParams::Str(Args, TEXT("job_id"), FString()));
			return EnvelopeResult(Id, Run(Action == TEXT("get") ? TEXT("get_job") : TEXT("cancel_job"), Params));
		}
		// Without "limit" the parameters stay empty and the command's own default holds; the 20
		// serves only for a limit that is present but not a number.
		if (Action == TEXT("failures")) { return EnvelopeResult(Id, Run(TEXT("list_failures"), OptionalInteger(Args, TEXT("limit"), 20))); }
		// A missing action is read as empty text and ends here too.
		return RpcResult(Id, ToolText(TEXT("action must be list, get, cancel or failures."), true));
	}
}

// Builds the list anew on each call, so it follows the commands registered at that moment.
// ToolsCall finds a tool by the same name, so a tool added or renamed here needs its branch there
// as well. The schemas tell the client what to send; ToolsCall reads the arguments with defaults
// of its own.
TSharedPtr<FJsonObject> FTeskuMcpServer::ToolsList()
{
	using S = FTeskuSchema;
	auto P = [](const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return FTeskuSchemaProperty(FString(Name), Schema); };

	TArray<TSharedPtr<FJsonValue>> Tools;
	auto Add = [&Tools](const TSharedPtr<FJsonObject>& Entry) { Tools.Add(MakeShared<FJsonValueObject>(Entry)); };

	Add(Tool(TEXT("tesku_state"), TEXT("The session at a glance: configuration, account, servers, running jobs, open level and selection. Call this first."), {}, {}));
	Add(Tool(TEXT("tesku_search"), TEXT("Find commands by words in their name or description. Empty query lists the groups; group narrows to one."),
		{P(TEXT("query"), S::String(TEXT("words to match, e.g. 'import', 'retexture', 'actor'"))),
			P(TEXT("group"), S::String(TEXT("one group name from the empty-query listing")))},
		{}));
	Add(Tool(TEXT("tesku_describe"), TEXT("A command's full parameter schema, flags and example."),
		{P(TEXT("command"), S::String(FString(), 1))}, {TEXT("command")}));
	Add(Tool(TEXT("tesku_run"), TEXT("Run a Tesku or Unreal command with params (see tesku_describe). wait=true blocks up to timeout (<= 50 s) for a job result."),
		{P(TEXT("command"), S::String(FString(), 1)),
			P(TEXT("params"), S::AnyObject(TEXT("the command's parameters"))),
			P(TEXT("wait"), S::Bool(TEXT("wait for the job if the command starts one"))),
			P(TEXT("timeout"), S::Number(TEXT("seconds, max 50"), 0.0, 50.0))},
		{TEXT("command")}));
	// The schema allows a time-out of 0, with which JobWait returns the snapshot at once. For the
	// next call the client passes on the cursor it was given, so that it gets only newer log
	// lines.
	Add(Tool(TEXT("tesku_wait"), TEXT("Wait up to timeout seconds (<= 50) for a job and return its snapshot with the log since cursor. Call again while finished is false."),
		{P(TEXT("job_id"), S::String(FString(), 1)),
			P(TEXT("timeout"), S::Number(TEXT("seconds, default 30, max 50"), 0.0, 50.0)),
			P(TEXT("cursor"), S::Integer(TEXT("log cursor from the previous snapshot"), 0.0))},
		{TEXT("job_id")}));
	Add(Tool(TEXT("tesku_jobs"), TEXT("List, get, cancel jobs, or read the failures journal."),
		{P(TEXT("action"), S::Enum({TEXT("list"), TEXT("get"), TEXT("cancel"), TEXT("failures")}, FString())),
			P(TEXT("job_id"), S::String(FString())),
			P(TEXT("active_only"), S::Bool(FString())),
			P(TEXT("limit"), S::Integer(FString(), 1.0, 200.0))},
		{TEXT("action")}));

	const FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
	// This tool and the screenshot are listed only while the command behind them is registered, so
	// clients are not offered what this editor cannot run.
	if (Registry.Contains(FName(TEXT("execute_python"))))
	{
		Add(Tool(TEXT("unreal_python"), TEXT("Run Python in the Unreal editor (Python Editor Script Plugin). mode: file (default), statement, or eval for a single expression. Local only."),
			{P(TEXT("code"), S::String(FString(), 1)),
				P(TEXT("mode"), S::Enum({TEXT("file"), TEXT("statement"), TEXT("eval")}, FString()))},
			{TEXT("code")}));
	}
	if (Registry.Contains(FName(TEXT("viewport_screenshot"))))
	{
		Add(Tool(TEXT("unreal_screenshot"), TEXT("A PNG of the active level viewport, returned as an image."),
			{P(TEXT("max_px"), S::Integer(TEXT("longest side, default 1280"), 64.0, 4096.0))}, {}));
	}

	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetArrayField(TEXT("tools"), Tools);
	return Result;
}

// Runs one tool by name. It returns either the full reply or null with bOutDeferred true, and in
// the second case the caller must not answer. Only tesku_run and tesku_wait can defer, and only
// when OnComplete is given.
TSharedPtr<FJsonObject> FTeskuMcpServer::ToolsCall(const TSharedPtr<FJsonObject>& Params, const TSharedPtr<FJsonValue>& Id, const FHttpResultCallback* OnComplete, bool& bOutDeferred)
{
	bOutDeferred = false;
	const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	// Missing arguments become an empty object, so the branches below work with a valid Args.
	const TSharedPtr<FJsonObject> Args = ObjectMember(Params, TEXT("arguments"));

	if (Name == TEXT("tesku_state")) { return EnvelopeResult(Id, Run(TEXT("get_state"), nullptr)); }
	// Search and describe read the registry themselves instead of running a command. Their results
	// are put in a success envelope so that clients see the same form as for the other tools.
	if (Name == TEXT("tesku_search")) { return RpcResult(Id, ToolResult(FTeskuEnvelope::Success(SearchCommands(Args)).Body, false)); }
	if (Name == TEXT("tesku_describe"))
	{
		// Looked up, never added: a name nobody registered must not grow the name table.
		const FString CommandText = FTeskuParams::Str(Args, TEXT("command"), FString());
		const FName Command(*CommandText, FNAME_Find);
		// A name that is not in the table arrives as NAME_None and finds no command, which gives
		// the hint to search.
		const FTeskuCommand* Found = FTeskuCommandRegistry::Get().Find(Command);
		if (!Found) { return RpcResult(Id, ToolText(TEXT("Unknown command. Use tesku_search."), true)); }
		return RpcResult(Id, ToolResult(FTeskuEnvelope::Success(Found->Describe(FTeskuPolicy::IsRemoteAllowed(Command))).Body, false));
	}
	if (Name == TEXT("tesku_run")) { return RunTool(Id, Args, OnComplete, bOutDeferred); }
	if (Name == TEXT("tesku_wait"))
	{
		// The same wait that tesku_run uses for a blocking command, here with no start result to
		// merge in.
		return JobWait(Id, FTeskuParams::Str(Args, TEXT("job_id"), FString()), FTeskuParams::Num(Args, TEXT("timeout"), DefaultWaitSeconds),
			FTeskuParams::Int(Args, TEXT("cursor"), 0), nullptr, OnComplete, bOutDeferred);
	}
	if (Name == TEXT("tesku_jobs")) { return JobsTool(Id, Args); }
	if (Name == TEXT("unreal_python"))
	{
		TSharedPtr<FJsonObject> Python = MakeShared<FJsonObject>();
		Python->SetStringField(TEXT("code"), FTeskuParams::Str(Args, TEXT("code"), FString()));
		// Falls back to "file", the default that the tool's description promises.
		Python->SetStringField(TEXT("mode"), FTeskuParams::Str(Args, TEXT("mode"), TEXT("file")));
		return EnvelopeResult(Id, Run(TEXT("execute_python"), Python));
	}
	// If the result carries "_image", ToolResult turns it into an image block. Without max_px the
	// command chooses its own size.
	if (Name == TEXT("unreal_screenshot")) { return EnvelopeResult(Id, Run(TEXT("viewport_screenshot"), OptionalInteger(Args, TEXT("max_px"), 1280))); }
	// The method tools/call exists and only its name parameter is wrong, hence the code for
	// invalid params and not the one for an unknown method.
	return RpcError(Id, InvalidParamsCode, FString::Printf(TEXT("Unknown tool: %s"), *Name));
}
