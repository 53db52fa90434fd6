// The records of a scripting plug-in command: how the text runs, and what it answers.
#pragma once

#include "CoreMinimal.h"

/** How a command's text is run. */
enum class EPythonCommandExecutionMode : uint8
{
	/** A file's worth of statements (or a path to a file, with arguments). */
	ExecuteFile,
	/** One statement; its value is printed. */
	ExecuteStatement,
	/** One expression; its value is the result. */
	EvaluateStatement,
};

/** Whose names a file's run sees. */
enum class EPythonFileExecutionScope : uint8
{
	Private,
	Public,
};

enum class EPythonCommandFlags : uint8
{
	None = 0,
	/** Run without showing any dialogue. */
	Unattended = 1 << 0,
};
ENUM_CLASS_FLAGS(EPythonCommandFlags)

enum class EPythonLogOutputType : uint8
{
	Info,
	Warning,
	Error,
};

/** One line the command logged. */
struct FPythonLogOutputEntry
{
	EPythonLogOutputType Type = EPythonLogOutputType::Info;
	FString Output;
};

/** A command with its settings in, its result and log out. */
struct FPythonCommandEx
{
	EPythonCommandFlags Flags = EPythonCommandFlags::None;
	EPythonCommandExecutionMode ExecutionMode = EPythonCommandExecutionMode::ExecuteFile;
	EPythonFileExecutionScope FileExecutionScope = EPythonFileExecutionScope::Private;
	FString Command;
	/** The value of an evaluated expression, or an error's text. */
	FString CommandResult;
	TArray<FPythonLogOutputEntry> LogOutput;
};
