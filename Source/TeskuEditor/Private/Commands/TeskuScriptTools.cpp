// execute_python through the editor's scripting plug-in, and execute_console_command with the log
// lines the command wrote.
#include "Commands/TeskuConsoleCapture.h"
#include "Commands/TeskuEditorControlOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "IPythonScriptPlugin.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"

namespace Tesku::Private::ScriptTools
{
	const TCHAR* LogTypeName(EPythonLogOutputType Type)
	{
		switch (Type)
		{
		case EPythonLogOutputType::Info: return TEXT("Info");
		case EPythonLogOutputType::Warning: return TEXT("Warning");
		case EPythonLogOutputType::Error: return TEXT("Error");
		default: return TEXT("<Unknown EPythonLogOutputType>");
		}
	}

	// Case is ignored, and any text other than "eval" or "statement" runs as a file, the mode that
	// accepts a script of several statements.
	EPythonCommandExecutionMode ModeOf(const FString& Mode)
	{
		if (Mode.Equals(TEXT("eval"), ESearchCase::IgnoreCase)) { return EPythonCommandExecutionMode::EvaluateStatement; }
		if (Mode.Equals(TEXT("statement"), ESearchCase::IgnoreCase)) { return EPythonCommandExecutionMode::ExecuteStatement; }
		return EPythonCommandExecutionMode::ExecuteFile;
	}
}

// The caller adds the capture to GLog and this takes it off again, so the log does not keep a
// pointer to an object that has gone out of scope.
FTeskuConsoleCapture::~FTeskuConsoleCapture()
{
	GLog->RemoveOutputDevice(this);
}

void FTeskuConsoleCapture::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	// Log lines can arrive from other threads, so Lines is only touched under the lock. Once
	// MaxLines is reached, the earliest lines are kept and later ones dropped.
	FScopeLock Guard(&Lock);
	if (Lines.Num() < MaxLines)
	{
		Lines.Add(FString::Printf(TEXT("[%s] %s"), *Category.ToString(), V ? V : TEXT("")));
	}
}

void FTeskuConsoleCapture::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, const double Time)
{
	// Drops the time and leaves the locking to the overload it calls.
	Serialize(V, Verbosity, Category);
}

TArray<FString> FTeskuConsoleCapture::TakeLines()
{
	FScopeLock Guard(&Lock);
	// Moves the lines out instead of copying them, so the capture gives them up.
	return MoveTemp(Lines);
}

FTeskuCommandResult TeskuEditorControl::ExecutePython(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ScriptTools;
	// Only a plug-in that is already loaded counts: enabling one is the project's choice.
	IPythonScriptPlugin* Python = FModuleManager::GetModulePtr<IPythonScriptPlugin>(TEXT("PythonScriptPlugin"));
	// The module can be loaded while Python itself is not available, so both are checked.
	if (!Python || !Python->IsPythonAvailable())
	{
		return MakeError(TeskuCommands::MakeError(TEXT("The Python Editor Script Plugin is not enabled in this project."), TEXT("python_unavailable")));
	}
	FPythonCommandEx Command;
	Command.Flags = EPythonCommandFlags::None;
	Command.ExecutionMode = ModeOf(FTeskuParams::Str(Params, TEXT("mode"), TEXT("file")));
	// Private scope keeps the variables of a script run as a file from carrying over into the next
	// one.
	Command.FileExecutionScope = EPythonFileExecutionScope::Private;
	Command.Command = FTeskuParams::Str(Params, TEXT("code"), FString());
	if (!Python->ExecPythonCommandEx(Command))
	{
		// On failure CommandResult holds the error text; the fixed message stands in when it is
		// empty.
		const FString Message = Command.CommandResult.IsEmpty() ? FString(TEXT("Python raised an error; see log.")) : Command.CommandResult;
		return MakeError(TeskuCommands::MakeError(Message, TEXT("python_error")));
	}
	TArray<TSharedPtr<FJsonValue>> Log;
	for (const FPythonLogOutputEntry& Entry : Command.LogOutput)
	{
		TSharedPtr<FJsonObject> Line = MakeShared<FJsonObject>();
		Line->SetStringField(TEXT("type"), LogTypeName(Entry.Type));
		Line->SetStringField(TEXT("output"), Entry.Output);
		Log.Add(MakeShared<FJsonValueObject>(Line));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetBoolField(TEXT("success"), true);
	// In eval mode this is the value of the expression; the other modes give None.
	Result->SetStringField(TEXT("result"), Command.CommandResult);
	Result->SetArrayField(TEXT("log"), Log);
	return MakeValue(Result);
}

FTeskuCommandResult TeskuEditorControl::ExecuteConsoleCommand(const TSharedPtr<FJsonObject>& Params)
{
	if (!GEditor)
	{
		return MakeError(TeskuCommands::MakeError(TEXT("No editor."), TEXT("no_editor")));
	}
	const FString Command = FTeskuParams::Str(Params, TEXT("command"), FString());
	TArray<FString> Lines;
	bool bHandled = false;
	{
		// The inner block limits the capture to this one command: its destructor unregisters it at
		// the closing brace, before the answer is built.
		FTeskuConsoleCapture Capture;
		GLog->AddOutputDevice(&Capture);
		// The command prints to GLog, so its direct output and what it logs both reach the
		// capture. An unknown command is not an error here; it is answered with handled false.
		bHandled = GEditor->Exec(TeskuCommands::GetEditorWorld(), *Command, *GLog);
		// Has to happen inside the block, while the capture still exists.
		Lines = Capture.TakeLines();
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetBoolField(TEXT("handled"), bHandled);
	Result->SetField(TEXT("output"), TeskuCommands::StringsToJson(Lines));
	return MakeValue(Result);
}
