/*
 * Exercises how IPythonScriptPlugin::Get() depends on the module manager: it gives null until a
 * module named PythonScriptPlugin is registered, then the same object on repeated calls. A fake
 * plugin stands in for the interpreter, and both of its command entry points end in one function
 * that logs the request and answers by comparing the text. Registration lives in the shared module
 * manager, so the absence checks have to run first and the module is unloaded at the end.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "IPythonScriptPlugin.h"
#include "Modules/ModuleManager.h"

namespace
{
	/** Evaluates "1+1" only, logging what it was asked. */
	class FPythonPluginTestFake : public IPythonScriptPlugin
	{
	public:
		bool IsPythonAvailable() const override { return true; }
		// Leaves the execution mode at its default. The result and log go away with the local
		// command, so the caller learns only success or failure.
		bool ExecPythonCommand(const TCHAR* InPythonCommand) override
		{
			FPythonCommandEx Command;
			Command.Command = InPythonCommand;
			return ExecPythonCommandEx(Command);
		}
		bool ExecPythonCommandEx(FPythonCommandEx& InOutPythonCommand) override
		{
			InOutPythonCommand.LogOutput.Add({EPythonLogOutputType::Info, TEXT("asked: ") + InOutPythonCommand.Command});
			if (InOutPythonCommand.ExecutionMode == EPythonCommandExecutionMode::EvaluateStatement && InOutPythonCommand.Command == TEXT("1+1"))
			{
				InOutPythonCommand.CommandResult = TEXT("2");
				return true;
			}
			InOutPythonCommand.CommandResult = TEXT("SyntaxError");
			InOutPythonCommand.LogOutput.Add({EPythonLogOutputType::Error, TEXT("SyntaxError")});
			return false;
		}
	};
}

TEST(FPythonScriptPluginTest, IsAbsentUntilAModuleOfItsNameIsLinkedIn)
{
	EXPECT_EQ(IPythonScriptPlugin::Get(), nullptr);
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("PythonScriptPlugin")));

	FModuleManager::RegisterStaticModule(TEXT("PythonScriptPlugin"), []() -> IModuleInterface* { return new FPythonPluginTestFake(); });
	IPythonScriptPlugin* Plugin = IPythonScriptPlugin::Get();
	ASSERT_NE(Plugin, nullptr);
	EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(TEXT("PythonScriptPlugin")));
	EXPECT_EQ(IPythonScriptPlugin::Get(), Plugin) << "one module object";
	EXPECT_TRUE(Plugin->IsPythonAvailable());

	FPythonCommandEx Eval;
	Eval.ExecutionMode = EPythonCommandExecutionMode::EvaluateStatement;
	Eval.Command = TEXT("1+1");
	EXPECT_EQ(Eval.Flags, EPythonCommandFlags::None);
	EXPECT_EQ(Eval.FileExecutionScope, EPythonFileExecutionScope::Private);
	ASSERT_TRUE(Plugin->ExecPythonCommandEx(Eval));
	EXPECT_TRUE(Eval.CommandResult == TEXT("2")) << TCHAR_TO_UTF8(*Eval.CommandResult);
	// The success path logs the request alone; a failed command would add a second entry of type
	// Error.
	ASSERT_EQ(Eval.LogOutput.Num(), 1);
	EXPECT_EQ(Eval.LogOutput[0].Type, EPythonLogOutputType::Info);
	EXPECT_FALSE(Plugin->ExecPythonCommand(TEXT("1+")));

	FModuleManager::Get().UnloadModule(TEXT("PythonScriptPlugin"));
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("PythonScriptPlugin")));
}
