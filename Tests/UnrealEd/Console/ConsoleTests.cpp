// The console: typed variables with set-by priority, change callbacks and sinks, commands with
// arguments, and GEngine->Exec with its output captured.
#include "EditorTestSupport.h"

#include "HAL/IConsoleManager.h"
#include "Misc/StringOutputDevice.h"
#include "TeskuTestHelpers.h"

using FConsoleTest = FEditorTest;

// Drives the console through IConsoleManager and through GEngine->Exec, and checks the values,
// priorities and output that come back. Console objects live in one process-wide manager, so each
// test uses its own names and has them unregistered, either by hand or by the destructor of an
// FAutoConsole object. Callbacks write into locals of the test, so those locals must be alive
// whenever a callback can run.
TEST_F(FConsoleTest, VariablesReadAndSetAsTheirType)
{
	struct FCase
	{
		const char* Name;
		// A function, so that the variable is registered only when its case runs. The C++ type of
		// the default value picks the overload and with it the variable's type.
		TFunction<IConsoleVariable*()> Register;
		const TCHAR* Input;
		int32 Int;
		float Float;
		bool bBool;
		const char* Text;
	};
	// An int variable drops the fraction (2.9 gives 2), stops at its limits (5000000000 gives
	// 2147483647) and reads words as 0. The largest int32 has no exact float, so GetFloat is
	// expected to give the nearest one, 2147483648. A float of 0.25 is 0 as an int yet true as a
	// bool, because only zero is false.
	const TArray<FCase> Cases = {
		{"int", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.Int"), 3, TEXT("An int.")); }, TEXT("42"), 42, 42.0f, true, "42"},
		{"int from a fraction", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.IntFraction"), 3, TEXT("")); }, TEXT("2.9"), 2, 2.0f, true, "2"},
		{"int at its largest", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.IntMax"), MAX_int32, TEXT("")); }, TEXT("2147483647"), MAX_int32, 2147483648.0f, true, "2147483647"},
		{"int at its smallest", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.IntMin"), MIN_int32, TEXT("")); }, TEXT("-2147483648"), MIN_int32, -2147483648.0f, true, "-2147483648"},
		{"int past its range", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.IntPast"), 3, TEXT("")); }, TEXT("5000000000"), MAX_int32, 2147483648.0f, true, "2147483647"},
		{"int from words", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.IntWords"), 3, TEXT("")); }, TEXT("lots"), 0, 0.0f, false, "0"},
		{"float", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.Float"), 1.5f, TEXT("")); }, TEXT("0.25"), 0, 0.25f, true, "0.25"},
		{"bool", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.Bool"), false, TEXT("")); }, TEXT("true"), 1, 1.0f, true, "true"},
		{"bool off", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.BoolOff"), true, TEXT("")); }, TEXT("0"), 0, 0.0f, false, "false"},
		{"text", [] { return IConsoleManager::Get().RegisterConsoleVariable(TEXT("Test.Text"), TEXT("a"), TEXT("")); }, TEXT("hello world"), 0, 0.0f, false, "hello world"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		IConsoleVariable* Variable = Case.Register();
		ASSERT_NE(Variable, nullptr);
		// Console priority is the highest, so the priority of the default cannot block the set.
		Variable->Set(Case.Input, ECVF_SetByConsole);
		EXPECT_EQ(Variable->GetInt(), Case.Int);
		EXPECT_FLOAT_EQ(Variable->GetFloat(), Case.Float);
		EXPECT_EQ(Variable->GetBool(), Case.bBool);
		EXPECT_EQ(Utf8(Variable->GetString()), Case.Text);
		IConsoleManager::Get().UnregisterConsoleObject(Variable);
	}
}

TEST_F(FConsoleTest, ALowerPriorityNeverOverridesAndChangesAreReported)
{
	int32 Backing = 5;
	// The variable reads and writes Backing directly, so Backing is declared first and outlives
	// it.
	FAutoConsoleVariableRef Ref(TEXT("Test.Ref"), Backing, TEXT("Backed by the caller."));
	IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(TEXT("test.ref"));
	ASSERT_EQ(Variable, Ref.AsVariable()) << "names ignore case";
	int32 Changes = 0;
	Variable->OnChangedDelegate().AddLambda([&Changes](IConsoleVariable*) { ++Changes; });
	int32 Sinks = 0;
	const FDelegateHandle Sink = IConsoleManager::Get().RegisterConsoleVariableSink_Handle(FConsoleCommandDelegate::CreateLambda([&Sinks] { ++Sinks; }));

	Variable->Set(TEXT("7"), ECVF_SetByCode);
	EXPECT_EQ(Backing, 7);
	Variable->Set(TEXT("1"), ECVF_SetByProjectSetting);
	EXPECT_EQ(Backing, 7) << "a project setting is below code";
	Variable->Set(TEXT("9"), ECVF_SetByConsole);
	EXPECT_EQ(Backing, 9);
	// Three sets but two changes: 7 and 9 went through, while the refused 1 must not call the
	// delegate.
	EXPECT_EQ(Changes, 2);
	IConsoleManager::Get().CallAllConsoleVariableSinks();
	// Nothing has changed since the first call, so this one must leave the count at 1.
	IConsoleManager::Get().CallAllConsoleVariableSinks();
	EXPECT_EQ(Sinks, 1) << "sinks run once after changes";
	IConsoleManager::Get().UnregisterConsoleVariableSink_Handle(Sink);

	TAutoConsoleVariable<int32> ReadOnly(TEXT("Test.ReadOnly"), 4, TEXT(""), ECVF_ReadOnly);
	FStringOutputDevice Output;
	// Exec answers whether the command was recognised and not whether the value changed, so it is
	// true although the set is refused.
	EXPECT_TRUE(GEngine->Exec(EditorWorld(), TEXT("Test.ReadOnly 8"), Output));
	EXPECT_EQ(ReadOnly.GetValueOnGameThread(), 4);
	EXPECT_NE(Output.Find(TEXT("read only")), INDEX_NONE) << Utf8(Output);
}

TEST_F(FConsoleTest, ExecRunsCommandsWithArgumentsAndCapturesTheirOutput)
{
	TArray<FString> Seen;
	UWorld* SeenWorld = nullptr;
	// The quotes group "two words" into a single argument and are stripped before the delegate
	// sees it.
	FAutoConsoleCommand Command(TEXT("Test.Echo"), TEXT("Prints its arguments."),
		FConsoleCommandWithWorldArgsAndOutputDeviceDelegate::CreateLambda([&](const TArray<FString>& Args, UWorld* World, FOutputDevice& Ar) {
			Seen = Args;
			SeenWorld = World;
			Ar.Log(FString::Join(Args, TEXT("|")));
		}));
	TAutoConsoleVariable<float> Speed(TEXT("Test.Speed"), 1.0f, TEXT("How fast."));

	struct FCase
	{
		const TCHAR* Command;
		bool bKnown;
		// Searched for as a part of the output. An empty text is found in any output, so the
		// unknown commands are judged by the return value.
		const char* Output;
	};
	// A name alone prints the value and a name with an argument sets it first. The rows share
	// Speed, so the query has to come before the row that sets 2.5. The output shows the name as
	// registered, whatever case was typed.
	const FCase Cases[] = {
		{TEXT("Test.Echo one \"two words\" three"), true, "one|two words|three"},
		{TEXT("test.speed"), true, "Test.Speed = \"1\""},
		{TEXT("Test.Speed 2.5"), true, "Test.Speed = \"2.5\""},
		{TEXT("Test.NoSuchThing 1"), false, ""},
		{TEXT(""), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Command));
		FStringOutputDevice Output;
		EXPECT_EQ(GEngine->Exec(EditorWorld(), Case.Command, Output), Case.bKnown);
		EXPECT_NE(Utf8(Output).find(Case.Output), std::string::npos) << Utf8(Output);
	}
	// Only the first row runs Test.Echo, so its arguments are still here after the loop.
	EXPECT_EQ(Seen, TArray<FString>({TEXT("one"), TEXT("two words"), TEXT("three")}));
	EXPECT_EQ(SeenWorld, EditorWorld());
	EXPECT_FLOAT_EQ(Speed.GetValueOnGameThread(), 2.5f);
}
