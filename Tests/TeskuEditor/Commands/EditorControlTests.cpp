// The editor's own agent tools through the registry: screenshots of the level viewport (sizes,
// names, the decoded picture, the viewport's failures), the level's objects, console commands
// with what they logged, and Python behind the scripting plug-in's interface.
#include "ControlToolTest.h"

#include <cstring>

#include "Commands/TeskuConsoleCapture.h"
#include "Commands/TeskuEditorControl.h"
#include "Commands/TeskuEditorControlOps.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "IPythonScriptPlugin.h"
#include "Misc/Base64.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuSessionRenders.h"
#include "TeskuAssetUserData.h"
#include "Testing/LevelViewportTesting.h"
#include "Testing/ViewportTesting.h"
#include "UnrealClient.h"

namespace
{
	// Registers itself during static initialisation, before any test runs. The console test
	// expects the default of 7 in the output, so nothing here may set it.
	TAutoConsoleVariable<int32> CVarEditorControlTestValue(TEXT("Tesku.Test.ControlValue"), 7, TEXT("A value the console tool reads back."));

	// Writes 600 lines, 100 more than the 500 the tool is expected to keep, so the cut-off is
	// really exercised. They go to the device handed to the command, not directly to the global
	// log.
	FAutoConsoleCommand CmdEditorControlTestChatty(TEXT("Tesku.Test.Chatty"), TEXT("Logs 600 lines."),
		FConsoleCommandWithWorldArgsAndOutputDeviceDelegate::CreateLambda([](const TArray<FString>&, UWorld*, FOutputDevice& Ar)
		{
			for (int32 Line = 0; Line < 600; ++Line) { Ar.Logf(TEXT("line %d"), Line); }
		}));

	/** The scripting plug-in as the tools see it: "1+1" evaluates to 2, "raise" fails with a text. */
	class FEditorControlPythonFake : public IPythonScriptPlugin
	{
	public:
		// Static, as are the recorded calls, because the module manager creates and owns the
		// instance; the tests steer and inspect the fake without holding a pointer to it.
		static inline bool bAvailable = true;
		static inline FPythonCommandEx LastCommand;

		bool IsPythonAvailable() const override { return bAvailable; }
		// The simple form fails outright, so a tool that called it instead of the extended one
		// could not pass these tests.
		bool ExecPythonCommand(const TCHAR* InPythonCommand) override { return false; }
		bool ExecPythonCommandEx(FPythonCommandEx& Command) override
		{
			// Copied before any result is written, so the tests see the request just as the tool
			// made it: mode, scope and flags.
			LastCommand = Command;
			// A failure with a text: the tool is expected to use CommandResult as its error
			// message.
			if (Command.Command == TEXT("raise"))
			{
				Command.CommandResult = TEXT("ValueError: boom");
				Command.LogOutput.Add({EPythonLogOutputType::Error, TEXT("Traceback")});
				return false;
			}
			// A failure that leaves neither result nor log, which makes the tool fall back on its
			// own general message.
			if (Command.Command == TEXT("fail quietly")) { return false; }
			Command.LogOutput.Add({EPythonLogOutputType::Info, TEXT("ran")});
			Command.LogOutput.Add({EPythonLogOutputType::Warning, TEXT("careful")});
			// 9 lies outside the named log types, so the tool has to turn an unknown value into
			// text without failing.
			Command.LogOutput.Add({static_cast<EPythonLogOutputType>(9), TEXT("odd")});
			// Only evaluation yields a value. A "2" in the answer therefore also proves that the
			// tool translated its mode text into EvaluateStatement.
			if (Command.ExecutionMode == EPythonCommandExecutionMode::EvaluateStatement && Command.Command == TEXT("1+1"))
			{
				Command.CommandResult = TEXT("2");
			}
			return true;
		}
	};

	class FEditorControlTest : public FControlToolTest
	{
	protected:
		// The base must come first: it boots the editor and empties the registry, and the four
		// editor tools are then added to the actor, asset and material tools. The viewport's test
		// switches and the list of renders are static state, so both are cleared for each test.
		void SetUp() override
		{
			FControlToolTest::SetUp();
			FViewportTesting::Reset();
			FTeskuSessionRenders::Reset();
			FTeskuEditorControl::Register();
		}

		// The reverse of SetUp: the static state is cleared while the editor is still up, then the
		// base shuts it down.
		void TearDown() override
		{
			FViewportTesting::Reset();
			FTeskuSessionRenders::Reset();
			FControlToolTest::TearDown();
		}

		// Looked up again on each call rather than stored. It dereferences without a check, so a
		// level viewport must be open.
		static FViewport& ActiveViewport() { return *GEditor->GetActiveViewport(); }

		// Files only, no folders, and with any extension, so a file written under an unexpected
		// name is counted too.
		static TArray<FString> RenderFiles()
		{
			TArray<FString> Files;
			IFileManager::Get().FindFiles(Files, *(FTeskuSessionRenders::Dir() / TEXT("*")), true, false);
			return Files;
		}

		// Keeps the order in which the object holds its fields. Tests that compare this with an
		// array therefore fix the order of the answer's fields as well as their names.
		static TArray<FString> Keys(const TSharedPtr<FJsonObject>& Object)
		{
			TArray<FString> Out;
			for (const auto& Field : Object->Values) { Out.Add(Field.Key); }
			return Out;
		}

		// The factory is registered once per process, while loading happens in each test that
		// needs it; hence the static flag. It returns void because a fatal gtest assertion can
		// only be used in such a function.
		static void LoadPythonFake()
		{
			static bool bRegistered = false;
			if (!bRegistered)
			{
				FModuleManager::RegisterStaticModule(TEXT("PythonScriptPlugin"), []() -> IModuleInterface* { return new FEditorControlPythonFake(); });
				bRegistered = true;
			}
			// Static state outlives a test, and the Python test ends with this set to false, so
			// each load starts from available again.
			FEditorControlPythonFake::bAvailable = true;
			ASSERT_NE(FModuleManager::Get().LoadModule(TEXT("PythonScriptPlugin")), nullptr);
		}
	};
}

TEST(TeskuDownscale, ReducesTheLongerSideByNearestNeighbourAndNeverEnlarges)
{
	struct FCase { int32 Width; int32 Height; int32 Limit; int32 WantWidth; int32 WantHeight; };
	// The shorter side follows the ratio: 1080 x 1280 / 1920 = 720. For 1000 x 1 reduced to 100 it
	// would be 0.1, which is held at 1 so the picture never loses its last row. A limit of 0 means
	// no limit.
	const FCase Cases[] = {
		{1920, 1080, 1280, 1280, 720},
		{1920, 1080, 4096, 1920, 1080},
		{100, 50, 64, 64, 32},
		{50, 100, 64, 32, 64},
		{1000, 1, 100, 100, 1},
		{300, 200, 0, 300, 200},
		{64, 64, 64, 64, 64},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FColor> Pixels;
		Pixels.SetNum(Case.Width * Case.Height);
		// Width and height go in as the current size and come back as the new one, so each case
		// works on copies.
		int32 Width = Case.Width;
		int32 Height = Case.Height;
		TeskuEditorControl::DownscaleToLongestSide(Pixels, Width, Height, Case.Limit);
		EXPECT_EQ(Width, Case.WantWidth) << Case.Width << "x" << Case.Height << " to " << Case.Limit;
		EXPECT_EQ(Height, Case.WantHeight) << Case.Width << "x" << Case.Height << " to " << Case.Limit;
		EXPECT_EQ(Pixels.Num(), Width * Height);
	}

	// 4 x 2 to a longest side of 2: every other column of the first row.
	TArray<FColor> Pattern;
	// Red carries the pixel's index: the first row is 0 to 3, the second 4 to 7. Halving must give
	// 0 and 2; averaging blocks of four would give (0 + 1 + 4 + 5) / 4 = 2.5 for the first.
	for (int32 Index = 0; Index < 8; ++Index) { Pattern.Add(FColor(Index, 0, 0, 255)); }
	int32 Width = 4;
	int32 Height = 2;
	TeskuEditorControl::DownscaleToLongestSide(Pattern, Width, Height, 2);
	ASSERT_EQ(Pattern.Num(), 2);
	EXPECT_EQ(Pattern[0].R, 0);
	EXPECT_EQ(Pattern[1].R, 2);
}

TEST_F(FEditorControlTest, AScreenshotIsTheViewportsPictureReducedAndOpaque)
{
	Place(TEXT("Crate"), FVector(300, 0, 50));
	struct FCase { FIntPoint Viewport; const char* Params; int32 Width; int32 Height; };
	// Without max_px the longer side is held to 1280; a max_px above the viewport's size leaves
	// the picture as it is; a smaller one reduces it.
	const FCase Cases[] = {
		{FIntPoint(1920, 1080), "{}", 1280, 720},
		{FIntPoint(1920, 1080), R"({"max_px": 4096})", 1920, 1080},
		{FIntPoint(100, 50), R"({"max_px": 64})", 64, 32},
	};
	for (const FCase& Case : Cases)
	{
		FViewportTesting::Resize(ActiveViewport(), Case.Viewport);
		// Taken after the resize and compared as a difference, because the count keeps growing
		// from case to case. The exact number of draws is part of what is checked.
		const int32 DrawsBefore = ActiveViewport().GetDrawCount();
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("viewport_screenshot"), Case.Params);
		EXPECT_EQ(ActiveViewport().GetDrawCount() - DrawsBefore, 12);
		EXPECT_EQ(Result->GetIntegerField(TEXT("width")), Case.Width) << Case.Params;
		EXPECT_EQ(Result->GetIntegerField(TEXT("height")), Case.Height) << Case.Params;
		EXPECT_EQ(Keys(Result), (TArray<FString>{TEXT("width"), TEXT("height"), TEXT("source"), TEXT("data_url"), TEXT("_image")}));
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("source"))), "viewport");

		const TSharedPtr<FJsonObject> Image = Result->GetObjectField(TEXT("_image"));
		EXPECT_EQ(Utf8(Image->GetStringField(TEXT("mime"))), "image/png");
		const FString Base64 = Image->GetStringField(TEXT("base64"));
		EXPECT_EQ(Result->GetStringField(TEXT("data_url")), TEXT("data:image/png;base64,") + Base64);

		// What the viewport holds, made opaque and reduced the same way, is what the PNG holds.
		TArray<FColor> Expected;
		// Read after the tool has drawn and with no draw in between, so both reads see the same
		// surface.
		ASSERT_TRUE(ActiveViewport().ReadPixels(Expected));
		ASSERT_FALSE(Expected.IsEmpty());
		EXPECT_NE(Expected[0].A, 255) << "the surface's alpha is not opaque, so the tool must set it";
		for (FColor& Pixel : Expected) { Pixel.A = 255; }
		int32 Width = Case.Viewport.X;
		int32 Height = Case.Viewport.Y;
		// The expected picture is reduced only if the case changes the width; 0 switches the
		// reduction off. Otherwise the limit is the longer expected side: 1280 for 1280 x 720, 64
		// for 64 x 32.
		TeskuEditorControl::DownscaleToLongestSide(Expected, Width, Height, Case.Width == Case.Viewport.X ? 0 : FMath::Max(Case.Width, Case.Height));

		TArray<uint8> Png;
		ASSERT_TRUE(FBase64::Decode(Base64, Png));
		const TSharedPtr<IImageWrapper> Reader = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper")).CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Reader->SetCompressed(Png.GetData(), Png.Num()));
		EXPECT_EQ(Reader->GetWidth(), Case.Width);
		EXPECT_EQ(Reader->GetHeight(), Case.Height);
		TArray<uint8> Raw;
		// BGRA with 8 bits matches the layout of FColor in memory, which is what allows the raw
		// bytes to be compared in one go below.
		ASSERT_TRUE(Reader->GetRaw(ERGBFormat::BGRA, 8, Raw));
		// Four bytes per pixel. The check has to be fatal, since memcmp reads that many bytes from
		// both arrays.
		ASSERT_EQ(Raw.Num(), Expected.Num() * 4);
		EXPECT_EQ(std::memcmp(Raw.GetData(), Expected.GetData(), Raw.Num()), 0) << Case.Params;
	}
	EXPECT_TRUE(RenderFiles().IsEmpty()) << "nothing is saved without a name";
}

TEST_F(FEditorControlTest, ANamedScreenshotIsSavedOnceAmongTheSessionRendersAndBadNamesWriteNothing)
{
	FViewportTesting::Resize(ActiveViewport(), FIntPoint(128, 64));
	struct FCase { const char* Params; const char* WantName; };
	// A typed extension is recognised whatever its case and replaced by ".png", so "Shot.PNG" does
	// not become "Shot.PNG.png". Spaces, underscores and hyphens are kept.
	const FCase Saved[] = {
		{R"({"name": "Shot.PNG"})", "Shot.png"},
		{R"({"name": "My shot_2-b"})", "My shot_2-b.png"},
	};
	for (const FCase& Case : Saved)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("viewport_screenshot"), Case.Params);
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("name"))), Case.WantName);
		const FString Path = Result->GetStringField(TEXT("file_path"));
		EXPECT_EQ(Path, FTeskuSessionRenders::Dir() / FString(UTF8_TO_TCHAR(Case.WantName)));
		EXPECT_TRUE(IFileManager::Get().FileExists(*Path));
		EXPECT_EQ(Keys(Result), (TArray<FString>{TEXT("width"), TEXT("height"), TEXT("source"), TEXT("data_url"), TEXT("name"), TEXT("file_path"), TEXT("_image")}));
	}
	// Resolves to the same Shot.png as the first case. That entry was the older of the two, and it
	// must now be last: saving again moves it to the end instead of adding a third.
	Ok(TEXT("viewport_screenshot"), R"({"name": "Shot"})");
	EXPECT_EQ(FTeskuSessionRenders::All().Num(), 2) << "saving a name again replaces the file and its entry";
	EXPECT_EQ(FTeskuSessionRenders::All().Last(), FTeskuSessionRenders::Dir() / TEXT("Shot.png"));
	EXPECT_EQ(RenderFiles().Num(), 2);

	// Nothing is left once the extension is taken off, so this counts as no name: the picture is
	// answered but not saved.
	const TSharedPtr<FJsonObject> Unnamed = Ok(TEXT("viewport_screenshot"), R"({"name": ".png"})");
	EXPECT_FALSE(Unnamed->HasField(TEXT("name")));
	EXPECT_FALSE(Unnamed->HasField(TEXT("file_path")));

	// The same name check as render_image: line breaks and names too long for a file are refused too.
	const std::string TooLongForAFile = R"({"name": ")" + std::string(252, 'n') + R"("})";
	// The last name is 252 characters, and ".png" makes it 256, one over the usual limit of 255
	// for a file name. The raw strings hold JSON escapes, so "..\\x" reaches the tool with one
	// backslash and "a\nb" with a real line break.
	for (const char* Params : {R"({"name": "a/b"})", R"({"name": "..\\x"})", R"({"name": "c:x"})", R"({"name": "../Shot"})", R"({"name": "/tmp/x"})",
			 R"({"name": "a\nb"})", R"({"name": "tab\there"})", TooLongForAFile.c_str()})
	{
		const FTeskuEnvelope Refused = Run(TEXT("viewport_screenshot"), Params);
		EXPECT_EQ(Code(Refused), "invalid_params") << Params;
		EXPECT_EQ(Message(Refused), "name must be a plain file name.") << Params;
	}
	// Still the two files from the start, so neither the unnamed picture nor a refused name left
	// anything behind.
	EXPECT_EQ(RenderFiles().Num(), 2);
	EXPECT_EQ(FTeskuSessionRenders::All().Num(), 2);
}

TEST_F(FEditorControlTest, ARemoteScreenshotSavesUnderItsNameButAnswersNoPath)
{
	FViewportTesting::Resize(ActiveViewport(), FIntPoint(96, 64));
	// A remote caller may name the picture and learns the name it was saved under, but the place
	// on this machine's disk is left out of the answer.
	const FTeskuEnvelope Remote = Run(TEXT("viewport_screenshot"), R"({"name": "Remote Shot"})", ETeskuScope::Remote);
	ASSERT_TRUE(Remote.Ok()) << Utf8(Remote.ToString(false));
	const TSharedPtr<FJsonObject> Result = Remote.Body->GetObjectField(TEXT("result"));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("name"))), "Remote Shot.png");
	EXPECT_FALSE(Result->HasField(TEXT("file_path")));
	EXPECT_TRUE(IFileManager::Get().FileExists(*(FTeskuSessionRenders::Dir() / TEXT("Remote Shot.png"))));
	// A local caller gets invalid_params for the same name; over the remote scope the policy
	// answers before the tool's own name check.
	EXPECT_EQ(Code(Run(TEXT("viewport_screenshot"), R"({"name": "a/b"})", ETeskuScope::Remote)), "not_allowed_remotely");
}

TEST_F(FEditorControlTest, AViewportThatCannotBeReadOrIsMissingGivesItsCode)
{
	// Each case breaks one thing just before the call. Failed reads and wrong pixel counts are
	// capture_failed, while an empty, closed or absent viewport is nothing_to_capture.
	struct FCase { TFunction<void()> Break; const char* Code; const char* Message; };
	const FCase Cases[] = {
		{[]() { FViewportTesting::FailNextReads(1); }, "capture_failed", "The viewport could not be read."},
		{[]() { FViewportTesting::SetRenderingAvailable(false); }, "capture_failed", "The viewport could not be read."},
		{[]() { FViewportTesting::SetPixelCountError(5); }, "capture_failed", "The viewport read returned an unexpected size."},
		{[]() { FViewportTesting::SetPixelCountError(-3); }, "capture_failed", "The viewport read returned an unexpected size."},
		{[]() { FViewportTesting::Resize(*GEditor->GetActiveViewport(), FIntPoint(0, 0)); }, "nothing_to_capture",
			"No level viewport is available (headless session?)."},
		{[]() { FLevelViewportTesting::CloseAllLevelViewports(); }, "nothing_to_capture", "No level viewport is available (headless session?)."},
		{[]() { UE::Editor::Boot(EEditorBootMode::Commandlet); }, "nothing_to_capture", "No level viewport is available (headless session?)."},
	};
	for (const FCase& Case : Cases)
	{
		// Booted afresh for each case, because some cases close the viewports or replace the
		// editor with a commandlet, and the next one would then fail for the wrong reason.
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		FViewportTesting::Reset();
		Case.Break();
		// Given a name so that a tool which saved before checking its read would leave a file or
		// an entry for the checks after the loop to find.
		const FTeskuEnvelope Envelope = Run(TEXT("viewport_screenshot"), R"({"name": "Broken"})");
		EXPECT_EQ(Code(Envelope), Case.Code);
		EXPECT_EQ(Message(Envelope), Case.Message);
		FViewportTesting::Reset();
	}
	EXPECT_TRUE(RenderFiles().IsEmpty());
	EXPECT_TRUE(FTeskuSessionRenders::All().IsEmpty());
}

TEST_F(FEditorControlTest, ListObjectsDescribesTheLevelsActorsInMetres)
{
	// Placed in centimetres and answered in metres: 150, -20 and 5 become 1.5, -0.2 and 0.05.
	Place(TEXT("Crate"), FVector(150, -20, 5));
	// An actor with no mesh: its asset_path must be left out rather than answered as an empty
	// text.
	AStaticMeshActor* Empty = Place(TEXT("Empty"), FVector::ZeroVector, nullptr);
	Empty->SetFolderPath(TEXT("Props/Kitchen"));
	GEditor->SelectActor(Empty, true, true);

	const TSharedPtr<FJsonObject> All = Ok(TEXT("list_objects"));
	EXPECT_EQ(Utf8(All->GetStringField(TEXT("units"))), "m");
	// Indexed by label because the level holds other actors as well, so neither the position nor
	// the number of entries can be relied on.
	TMap<FString, TSharedPtr<FJsonObject>> ByName;
	bool bWorldSettings = false;
	for (const TSharedPtr<FJsonValue>& Value : All->GetArrayField(TEXT("objects")))
	{
		const TSharedPtr<FJsonObject> Object = Value->AsObject();
		ByName.Add(Object->GetStringField(TEXT("name")), Object);
		bWorldSettings |= Object->GetStringField(TEXT("class")) == TEXT("WorldSettings");
	}
	EXPECT_TRUE(bWorldSettings) << "the world settings are an actor of the level too";

	ASSERT_TRUE(ByName.Contains(TEXT("Crate")));
	const TSharedPtr<FJsonObject> Crate = ByName[TEXT("Crate")];
	EXPECT_EQ(Keys(Crate), (TArray<FString>{TEXT("name"), TEXT("actor_path"), TEXT("class"), TEXT("folder"), TEXT("asset_path"), TEXT("location"), TEXT("selected")}));
	EXPECT_EQ(Utf8(Crate->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cube.Cube");
	// An actor outside any folder answers the text "None", which is how an empty FName prints; the
	// field itself is always expected.
	EXPECT_EQ(Utf8(Crate->GetStringField(TEXT("folder"))), "None");
	const TSharedPtr<FJsonObject> Location = Crate->GetObjectField(TEXT("location"));
	EXPECT_DOUBLE_EQ(Location->GetNumberField(TEXT("x")), 1.5);
	EXPECT_DOUBLE_EQ(Location->GetNumberField(TEXT("y")), -0.2);
	EXPECT_DOUBLE_EQ(Location->GetNumberField(TEXT("z")), 0.05);
	EXPECT_FALSE(Crate->GetBoolField(TEXT("selected")));

	ASSERT_TRUE(ByName.Contains(TEXT("Empty")));
	const TSharedPtr<FJsonObject> EmptyJson = ByName[TEXT("Empty")];
	EXPECT_FALSE(EmptyJson->HasField(TEXT("asset_path")));
	EXPECT_FALSE(EmptyJson->HasField(TEXT("tesku")));
	EXPECT_EQ(Utf8(EmptyJson->GetStringField(TEXT("folder"))), "Props/Kitchen");
	EXPECT_TRUE(EmptyJson->GetBoolField(TEXT("selected")));

	const TArray<TSharedPtr<FJsonValue>> One = Ok(TEXT("list_objects"), R"({"limit": 1})")->GetArrayField(TEXT("objects"));
	ASSERT_EQ(One.Num(), 1);
	// The limit must keep the first actor in the world's own iteration order, so the same iterator
	// supplies the expected one.
	FActorIterator First(World());
	EXPECT_EQ(One[0]->AsObject()->GetStringField(TEXT("actor_path")), First->GetPathName());

	// No mesh carries a record yet, so the list is empty, but the answer keeps its usual shape
	// with the units.
	const TSharedPtr<FJsonObject> None = Ok(TEXT("list_objects"), R"({"tesku_only": true})");
	EXPECT_TRUE(None->GetArrayField(TEXT("objects")).IsEmpty());
	EXPECT_EQ(Utf8(None->GetStringField(TEXT("units"))), "m");

	// A mesh that came from the service carries its record.
	UStaticMesh* Imported = DuplicateObject<UStaticMesh>(Cube(), GetTransientPackage(), TEXT("SM_Imported"));
	// The record hangs on a duplicate. On the shared cube it would mark Crate as well, and the
	// filtered list would hold two actors instead of one.
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Imported);
	Record->AssetId = TEXT("asset-1");
	Record->DisplayName = TEXT("Imported Mug");
	Record->bMinted = true;
	Imported->AddAssetUserData(Record);
	Place(TEXT("Mug"), FVector::ZeroVector, Imported);
	const TArray<TSharedPtr<FJsonValue>> Tesku = Ok(TEXT("list_objects"), R"({"tesku_only": true})")->GetArrayField(TEXT("objects"));
	ASSERT_EQ(Tesku.Num(), 1);
	const TSharedPtr<FJsonObject> Mug = Tesku[0]->AsObject()->GetObjectField(TEXT("tesku"));
	EXPECT_EQ(Utf8(Mug->GetStringField(TEXT("asset_id"))), "asset-1");
	EXPECT_EQ(Utf8(Mug->GetStringField(TEXT("display_name"))), "Imported Mug");
	EXPECT_TRUE(Mug->GetBoolField(TEXT("minted")));

	// Comes last because it replaces the editor that all the checks above depend on; a commandlet
	// has no level to list.
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	EXPECT_EQ(Code(Run(TEXT("list_objects"))), "no_world");
}

TEST_F(FEditorControlTest, AConsoleCommandAnswersWhatItLoggedUpToFiveHundredLines)
{
	const TSharedPtr<FJsonObject> Value = Ok(TEXT("execute_console_command"), R"({"command": "Tesku.Test.ControlValue"})");
	EXPECT_TRUE(Value->GetBoolField(TEXT("handled")));
	const TArray<TSharedPtr<FJsonValue>> ValueLines = Value->GetArrayField(TEXT("output"));
	ASSERT_EQ(ValueLines.Num(), 1);
	// Only the start is compared, since the console may add more after the value. "[None]" is the
	// log category put in front of each captured line.
	EXPECT_TRUE(ValueLines[0]->AsString().StartsWith(TEXT("[None] Tesku.Test.ControlValue = \"7\""), ESearchCase::CaseSensitive))
		<< Utf8(ValueLines[0]->AsString());

	const TArray<TSharedPtr<FJsonValue>> Chatty = Ok(TEXT("execute_console_command"), R"({"command": "Tesku.Test.Chatty"})")->GetArrayField(TEXT("output"));
	ASSERT_EQ(Chatty.Num(), FTeskuConsoleCapture::MaxLines);
	EXPECT_EQ(Utf8(Chatty[0]->AsString()), "[None] line 0");
	EXPECT_EQ(Utf8(Chatty.Last()->AsString()), "[None] line 499");

	// An unknown command is not an error: the call succeeds and says that nothing handled it. Only
	// an empty command is refused as a bad parameter.
	const TSharedPtr<FJsonObject> Unknown = Ok(TEXT("execute_console_command"), R"({"command": "no.such.command 3"})");
	EXPECT_FALSE(Unknown->GetBoolField(TEXT("handled")));

	EXPECT_EQ(Code(Run(TEXT("execute_console_command"), R"({"command": ""})")), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("execute_console_command"), R"({"command": "Tesku.Test.ControlValue"})", ETeskuScope::Remote)), "not_allowed_remotely");
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	EXPECT_EQ(Code(Run(TEXT("execute_console_command"), R"({"command": "Tesku.Test.ControlValue"})")), "no_editor");
}

TEST(TeskuConsoleCapture, LeavesTheGlobalLogWhenItGoes)
{
	// Made on the heap so the test decides when it is destroyed. Nothing here removes it from
	// GLog, so its destructor has to.
	FTeskuConsoleCapture* Capture = new FTeskuConsoleCapture();
	GLog->AddOutputDevice(Capture);
	GLog->Log(TEXT("kept"));
	// Taking the lines also empties the capture, which is why the second call returns nothing.
	EXPECT_EQ(Capture->TakeLines(), (TArray<FString>{TEXT("[None] kept")}));
	EXPECT_TRUE(Capture->TakeLines().IsEmpty());
	const FOutputDevice* Address = Capture;
	delete Capture;
	EXPECT_FALSE(GLog->IsRedirectingTo(const_cast<FOutputDevice*>(Address)));
	// If the capture were still registered, this line would be sent to a destroyed device.
	GLog->Log(TEXT("after"));
}

TEST_F(FEditorControlTest, PythonRunsOnlyThroughALoadedPluginAndReportsItsLog)
{
	// The first part needs the module absent, so a test that loads it must unload it again. Fatal,
	// because the fake would otherwise answer the call below.
	ASSERT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("PythonScriptPlugin")));
	const FTeskuEnvelope Absent = Run(TEXT("execute_python"), R"({"code": "1+1", "mode": "eval"})");
	EXPECT_EQ(Code(Absent), "python_unavailable");
	EXPECT_EQ(Message(Absent), "The Python Editor Script Plugin is not enabled in this project.");

	LoadPythonFake();
	// The mode is given in capitals to show that its case does not matter.
	const TSharedPtr<FJsonObject> Eval = Ok(TEXT("execute_python"), R"({"code": "1+1", "mode": "EVAL"})");
	EXPECT_TRUE(Eval->GetBoolField(TEXT("success")));
	EXPECT_EQ(Utf8(Eval->GetStringField(TEXT("result"))), "2");
	const TArray<TSharedPtr<FJsonValue>> Log = Eval->GetArrayField(TEXT("log"));
	// The fake's three entries in the order it added them; the third is the value outside the enum
	// and comes back as a placeholder text.
	ASSERT_EQ(Log.Num(), 3);
	const char* const Types[] = {"Info", "Warning", "<Unknown EPythonLogOutputType>"};
	const char* const Outputs[] = {"ran", "careful", "odd"};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		EXPECT_EQ(Utf8(Log[Index]->AsObject()->GetStringField(TEXT("type"))), Types[Index]);
		EXPECT_EQ(Utf8(Log[Index]->AsObject()->GetStringField(TEXT("output"))), Outputs[Index]);
	}
	// Checks the request behind the eval call above, before the later calls overwrite LastCommand.
	EXPECT_EQ(FEditorControlPythonFake::LastCommand.FileExecutionScope, EPythonFileExecutionScope::Private);
	EXPECT_EQ(FEditorControlPythonFake::LastCommand.Flags, EPythonCommandFlags::None);

	struct FModeCase { const char* Params; EPythonCommandExecutionMode Mode; };
	// Without a mode the code runs as a file, the same as asking for "file".
	const FModeCase Modes[] = {
		{R"({"code": "print 1"})", EPythonCommandExecutionMode::ExecuteFile},
		{R"({"code": "x = 1", "mode": "Statement"})", EPythonCommandExecutionMode::ExecuteStatement},
		{R"({"code": "x = 1", "mode": "file"})", EPythonCommandExecutionMode::ExecuteFile},
	};
	for (const FModeCase& Case : Modes)
	{
		Ok(TEXT("execute_python"), Case.Params);
		EXPECT_EQ(FEditorControlPythonFake::LastCommand.ExecutionMode, Case.Mode) << Case.Params;
	}

	struct FErrorCase { const char* Params; const char* Message; };
	// Both fail with the same code; only the message differs, depending on whether Python left a
	// text.
	const FErrorCase Errors[] = {
		{R"({"code": "raise"})", "ValueError: boom"},
		{R"({"code": "fail quietly"})", "Python raised an error; see log."},
	};
	for (const FErrorCase& Case : Errors)
	{
		const FTeskuEnvelope Failed = Run(TEXT("execute_python"), Case.Params);
		EXPECT_EQ(Code(Failed), "python_error");
		EXPECT_EQ(Message(Failed), Case.Message);
	}
	// Refused even though the plug-in is loaded and working, so the scope alone decides.
	EXPECT_EQ(Code(Run(TEXT("execute_python"), R"({"code": "1+1"})", ETeskuScope::Remote)), "not_allowed_remotely");

	// Loaded but not usable is a different state from not loaded, yet it must give the same code.
	FEditorControlPythonFake::bAvailable = false;
	EXPECT_EQ(Code(Run(TEXT("execute_python"), R"({"code": "1+1"})")), "python_unavailable");
	// Restores the state the first assertion needs, so the test can run again in the same process;
	// the registered factory stays.
	FModuleManager::Get().UnloadModule(TEXT("PythonScriptPlugin"));
}
