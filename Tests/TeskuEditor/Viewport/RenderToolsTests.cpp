// render_image: which view it renders from, its file names, the file and the preview, and each way
// the capture can fail.
#include "ViewportToolTest.h"

#include "CineCameraActor.h"
#include "Commands/TeskuViewportTools.h"
#include "Components/DirectionalLightComponent.h"
#include "Components/SceneCaptureComponent2D.h"
#include "Engine/DirectionalLight.h"
#include "Engine/SceneCapture2D.h"
#include "EngineUtils.h"
#include "HAL/FileManager.h"
#include "ImageCore.h"
#include "ImageUtils.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Testing/RenderingTesting.h"

namespace
{
	// Runs render_image and compares three results of it: the JSON reply, the PNG files in the
	// renders folder, and the captures that FSceneCaptureTesting recorded. The helpers turn each
	// of these into something comparable: sorted file names, decoded images, the last capture
	// record and the number of capture actors still alive. Tool parameters and replies are in
	// metres and the capture records in centimetres, so 5 in a request is 500 in a record. The
	// recorded captures and the session's list of renders are shared state, which the base fixture
	// resets around each test.
	class FRenderToolsTest : public FViewportToolTest
	{
	protected:
		static FString RendersDir() { return FTeskuSessionRenders::Dir(); }

		static TArray<FString> RenderFiles()
		{
			TArray<FString> Files;
			// FindFiles gives bare file names without the folder, in no promised order, so they
			// are sorted before tests compare whole arrays.
			IFileManager::Get().FindFiles(Files, *RendersDir(), TEXT("png"));
			Files.Sort();
			return Files;
		}

		static FImage Decode(const TArray<uint8>& Png)
		{
			FImage Image;
			// EXPECT and not ASSERT in these helpers: ASSERT returns without a value and compiles
			// only in functions that return void. After a failure the caller goes on with whatever
			// was decoded.
			EXPECT_TRUE(FImageUtils::DecompressImage(Png.GetData(), Png.Num(), Image));
			return Image;
		}

		static FImage ReadFile(const FString& Path)
		{
			TArray<uint8> Bytes;
			EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Path)) << Utf8(Path);
			return Decode(Bytes);
		}

		/** The preview of a reply, decoded; an empty image when it has none. */
		static FImage Preview(const TSharedPtr<FJsonObject>& Result)
		{
			const TSharedPtr<FJsonObject>* Image = nullptr;
			if (!Result->TryGetObjectField(TEXT("_image"), Image)) { return FImage(); }
			EXPECT_EQ(Utf8((*Image)->GetStringField(TEXT("mime"))), "image/png");
			TArray<uint8> Png;
			EXPECT_TRUE(FBase64::Decode((*Image)->GetStringField(TEXT("base64")), Png));
			return Decode(Png);
		}

		static int32 LiveCaptureActors()
		{
			int32 Count = 0;
			// IsValid leaves out actors that are already marked for destruction but not yet
			// collected.
			for (TActorIterator<ASceneCapture2D> It(World()); It; ++It) { Count += IsValid(*It) ? 1 : 0; }
			return Count;
		}

		static FSceneCaptureRecord LastCapture()
		{
			const TArray<FSceneCaptureRecord> Captures = FSceneCaptureTesting::GetCaptures();
			// With nothing captured a default record is returned, so the comparisons of the test
			// fail instead of Last() reading an empty array.
			return Captures.IsEmpty() ? FSceneCaptureRecord() : Captures.Last();
		}
	};
}

TEST_F(FRenderToolsTest, TheViewComesFromTheCameraThenTheActiveCameraThenTheViewport)
{
	FLevelEditorViewportClient* Viewport = FirstViewport();
	// Position, rotation and field of view all get values of their own, so a capture that ignored
	// one of them would show. The position of 100, 200, 300 cm comes back as an eye of 1, 2, 3 m.
	Viewport->SetViewLocation(FVector(100, 200, 300));
	Viewport->SetViewRotation(FRotator(-10, 45, 0));
	Viewport->ViewFOV = 75.0f;
	const char* Small = R"({"width": 64, "height": 36, "return_image": false})";

	TSharedPtr<FJsonObject> Result = Ok(TEXT("render_image"), Small);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("camera"))), "viewport");
	EXPECT_EQ(VectorText(Result, TEXT("eye")), "[1.000, 2.000, 3.000]");
	FSceneCaptureRecord Capture = LastCapture();
	EXPECT_TRUE(Capture.Location.Equals(FVector(100, 200, 300), 1e-6));
	EXPECT_TRUE(Capture.Rotation.Equals(FRotator(-10, 45, 0), 1e-4));
	EXPECT_FLOAT_EQ(Capture.FOVAngle, 75.0f);
	EXPECT_EQ(Capture.Size, FIntPoint(64, 36));
	EXPECT_EQ(Capture.World, World());
	EXPECT_EQ(Capture.CaptureSource, SCS_FinalColorLDR);
	EXPECT_FALSE(Capture.bCaptureEveryFrame);
	EXPECT_FALSE(Capture.bCaptureOnMovement);
	// Two captures a render, and the capture actor is gone afterwards.
	EXPECT_EQ(FSceneCaptureTesting::GetCaptures().Num(), 2);
	EXPECT_EQ(LiveCaptureActors(), 0);

	// The active camera wins over the open viewport, a named one over both.
	const TSharedPtr<FJsonObject> Active = Ok(TEXT("create_camera"), R"({"name": "Hero", "location": [5, 0, 2], "look_at": [0, 0, 2], "focal_length": 50, "set_active": true})");
	// The viewport is put back at its own place, so that it and the active camera surely differ:
	// 100, 200, 300 against 500, 0, 200. Looking from X 5 to X 0 at the same height is a yaw of
	// 180.
	Viewport->SetViewLocation(FVector(100, 200, 300));
	Result = Ok(TEXT("render_image"), Small);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("camera"))), "Hero");
	Capture = LastCapture();
	EXPECT_TRUE(Capture.Location.Equals(FVector(500, 0, 200), 1e-6));
	EXPECT_TRUE(Capture.Rotation.Equals(FRotator(0, 180, 0), 1e-4));
	// Compared with the angle that create_camera reported, so the two tools have to agree on what
	// a 50 mm lens sees.
	EXPECT_NEAR(Capture.FOVAngle, Active->GetNumberField(TEXT("horizontal_fov_deg")), 1e-4);

	Ok(TEXT("create_camera"), R"({"name": "Side", "location": [0, -4, 1], "look_at": [0, 0, 1]})");
	// The camera is found although the case differs, and the reply gives the name as it was
	// created. Hero is still the active camera here, so this also shows the named one winning.
	Result = Ok(TEXT("render_image"), R"({"camera": "side", "width": 64, "height": 36, "return_image": false})");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("camera"))), "Side");
	EXPECT_EQ(VectorText(Result, TEXT("eye")), "[0.000, -4.000, 1.000]");
	// The reply puts yaw last, unlike FRotator, which takes pitch, yaw, roll. From Y -4 to Y 0 the
	// camera looks along +Y, which is a yaw of 90.
	EXPECT_EQ(VectorText(Result, TEXT("rotation_deg")), "[0.000, 0.000, 90.000]");

	// A plain actor is seen from its root with a 90 degree lens.
	AStaticMeshActor* Crate = Place(TEXT("Crate"), FVector(0, 0, 50));
	Crate->SetActorRotation(FRotator(0, 30, 0));
	Result = Ok(TEXT("render_image"), R"({"camera": "Crate", "width": 64, "height": 36, "return_image": false})");
	Capture = LastCapture();
	EXPECT_TRUE(Capture.Location.Equals(FVector(0, 0, 50), 1e-6));
	EXPECT_TRUE(Capture.Rotation.Equals(FRotator(0, 30, 0), 1e-4));
	EXPECT_FLOAT_EQ(Capture.FOVAngle, 90.0f);
	// An unknown name is an error and does not fall back to the active camera, which still exists.
	EXPECT_EQ(Code(Run(TEXT("render_image"), R"({"camera": "Nobody", "return_image": false})")), "not_found");

	// Once the active camera is gone the viewport is the view again; without viewports there is none.
	World()->DestroyActor(TeskuView::GetActiveCamera());
	// Nobody cleared the active camera; destroying its actor is enough for the viewport to take
	// over.
	EXPECT_EQ(Utf8(Ok(TEXT("render_image"), Small)->GetStringField(TEXT("camera"))), "viewport");
	FLevelViewportTesting::CloseAllLevelViewports();
	const FTeskuEnvelope None = Run(TEXT("render_image"), Small);
	EXPECT_EQ(Code(None), "no_camera");
	EXPECT_EQ(Message(None), "No camera given, no active camera and no level viewport: create_camera first.");
}

TEST_F(FRenderToolsTest, NamesArePlainFileNamesOfTheRendersFolder)
{
	// File is the name expected on disk, or null where the name must be refused.
	struct FCase { const char* Params; const char* File; };
	// Within the name bound of the tools, but too long for a file name with its ".png".
	const std::string LongName = R"({"name": ")" + std::string(252, 'n') + R"("})";
	// These are raw strings, so the backslashes reach the JSON parser, which turns them into a
	// tab, a line break or a single backslash. The long name has 252 characters and 4 more for the
	// extension, 256 in all, one over the usual limit of 255.
	const FCase Cases[] = {
		{R"({"name": "Hall 2"})", "Hall 2.png"},
		{R"({"name": "Shot.PNG"})", "Shot.png"},
		{R"({"name": "v1.2_final-B"})", "v1.2_final-B.png"},
		{R"({"name": "a/b"})", nullptr},
		{R"({"name": "a\\b"})", nullptr},
		{R"({"name": "c:d"})", nullptr},
		{R"({"name": "a..b"})", nullptr},
		{R"({"name": ".."})", nullptr},
		{R"({"name": ".png"})", nullptr},
		{R"({"name": ".PNG"})", nullptr},
		{R"({"name": "tab\there"})", nullptr},
		{R"({"name": "line\nbreak"})", nullptr},
		{LongName.c_str(), nullptr},
	};
	// Cleared here, so that a dirty level after the loop can only come from the renders.
	World()->GetOutermost()->SetDirtyFlag(false);
	TArray<FString> Written;
	for (const FCase& Case : Cases)
	{
		const int32 CapturesBefore = FSceneCaptureTesting::GetCaptures().Num();
		FString Params = UTF8_TO_TCHAR(Case.Params);
		// Index 1 is just behind the opening brace, so the small size goes in front of the name:
		// {"name": "Hall 2"} becomes {"width": 32, ..., "name": "Hall 2"}.
		Params.InsertAt(1, TEXT("\"width\": 32, \"height\": 18, \"return_image\": false, "));
		const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("render_image")), Json(TCHAR_TO_UTF8(*Params)), ETeskuScope::Local, 10.0);
		if (!Case.File)
		{
			EXPECT_EQ(Code(Envelope), "invalid_params") << Case.Params;
			EXPECT_EQ(Message(Envelope), "name must be a plain file name.") << Case.Params;
			EXPECT_EQ(RenderFiles(), Written) << Case.Params;
			// A refused name must cost no capture, so it has to be checked before rendering.
			EXPECT_EQ(FSceneCaptureTesting::GetCaptures().Num(), CapturesBefore) << Case.Params;
			continue;
		}
		ASSERT_TRUE(Envelope.Ok()) << Case.Params << " -> " << Message(Envelope);
		const TSharedPtr<FJsonObject> Result = Envelope.Body->GetObjectField(TEXT("result"));
		// An extension already given is replaced and not doubled, whatever its case: Shot.PNG
		// becomes Shot.png. Other dots stay part of the name, as in v1.2_final-B.
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("name"))), Case.File);
		EXPECT_EQ(Result->GetStringField(TEXT("file_path")), RendersDir() / UTF8_TO_TCHAR(Case.File));
		Written.Add(UTF8_TO_TCHAR(Case.File));
		// Kept in the order RenderFiles uses, since the arrays are compared element by element.
		Written.Sort();
		EXPECT_EQ(RenderFiles(), Written) << Case.Params;
	}
	// Rendering leaves the level untouched.
	EXPECT_FALSE(World()->GetOutermost()->IsDirty());
	EXPECT_EQ(LiveCaptureActors(), 0);
}

TEST_F(FRenderToolsTest, WithoutANameTheFileIsStampedWithTheLocalTime)
{
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("render_image"), R"({"width": 32, "height": 18, "return_image": false})");
	const FString Name = Result->GetStringField(TEXT("name"));
	// render_YYYYMMDD_HHMMSS.png
	ASSERT_EQ(Name.Len(), 7 + 15 + 4) << Utf8(Name);
	EXPECT_TRUE(Name.StartsWith(TEXT("render_"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Name.EndsWith(TEXT(".png"), ESearchCase::CaseSensitive));
	// Skips the 7 characters of "render_" and takes the 15 of the stamp: 8 digits of date, an
	// underscore at index 8 and 6 digits of time.
	const FString Stamp = Name.Mid(7, 15);
	for (int32 Index = 0; Index < Stamp.Len(); ++Index)
	{
		if (Index == 8) { EXPECT_EQ(Stamp[Index], TEXT('_')) << Utf8(Name); }
		else { EXPECT_TRUE(FChar::IsDigit(Stamp[Index])) << Utf8(Name); }
	}
	EXPECT_TRUE(Stamp.StartsWith(FString::FromInt(FDateTime::Now().GetYear()))) << Utf8(Name);
	EXPECT_EQ(RenderFiles(), TArray<FString>{Name});
}

TEST_F(FRenderToolsTest, TheFileIsOpaqueAtFullSizeAndThePreviewIsShrunkToMaxPx)
{
	// The same name twice replaces the file and is one session render.
	Ok(TEXT("render_image"), R"({"name": "Wide", "width": 320, "height": 180, "return_image": false})");
	// This call gives no size, so it also shows the default of 1920 x 1080. The first file was 320
	// x 180, so the size read back below proves that it was replaced.
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("render_image"), R"({"name": "Wide"})");
	const FString Path = Result->GetStringField(TEXT("file_path"));
	EXPECT_EQ(FTeskuSessionRenders::All(), TArray<FString>{Path});
	EXPECT_EQ(RenderFiles(), TArray<FString>{TEXT("Wide.png")});
	EXPECT_EQ(Result->GetNumberField(TEXT("width")), 1920);
	EXPECT_EQ(Result->GetNumberField(TEXT("height")), 1080);

	const FImage File = ReadFile(Path);
	// AsBGRA8 may only be used on an image of that format, hence the ASSERT.
	ASSERT_EQ(File.Format, ERawImageFormat::BGRA8);
	EXPECT_EQ(File.SizeX, 1920);
	EXPECT_EQ(File.SizeY, 1080);
	int32 Translucent = 0;
	// Counted first and checked once: an EXPECT for each pixel could print about two million
	// failures.
	for (const FColor& Pixel : File.AsBGRA8()) { Translucent += Pixel.A != 255 ? 1 : 0; }
	EXPECT_EQ(Translucent, 0);
	// The capture itself left alpha 0 everywhere: the command made it opaque.
	const FImage Small = Preview(Result);
	// Without max_px the longer side is held to 1024, and the height follows: 1080 * 1024 / 1920 =
	// 576.
	EXPECT_EQ(Small.SizeX, 1024);
	EXPECT_EQ(Small.SizeY, 576);

	// A limit above the image's size does not enlarge it, so the preview has the same pixels as
	// the file.
	const FImage Full = Preview(Ok(TEXT("render_image"), R"({"name": "Wide", "max_px": 4096})"));
	EXPECT_EQ(Full.SizeX, 1920);
	EXPECT_EQ(Full.SizeY, 1080);
	EXPECT_EQ(Full.RawData, ReadFile(Path).RawData);
	const FImage Portrait = Preview(Ok(TEXT("render_image"), R"({"name": "Tall", "width": 300, "height": 1000, "max_px": 64})"));
	// The limit applies to the longer side, which is the height here: 300 * 64 / 1000 = 19.2, cut
	// to 19.
	EXPECT_EQ(Portrait.SizeX, 19);
	EXPECT_EQ(Portrait.SizeY, 64);
	EXPECT_FALSE(Ok(TEXT("render_image"), R"({"name": "Wide", "return_image": false})")->HasField(TEXT("_image")));
}

TEST_F(FRenderToolsTest, NearestSamplingPicksEveryOtherPixelAtHalfSize)
{
	// 4 x 2 pixels numbered by position, shrunk to a long side of 2: columns 0 and 2 of row 0.
	TArray<FColor> Pixels;
	// The red channel carries the pixel's index, so the result tells which source pixel was taken.
	for (int32 Index = 0; Index < 8; ++Index) { Pixels.Add(FColor(uint8(Index), 0, 0, 255)); }
	int32 Width = 4;
	int32 Height = 2;
	// Pixels, Width and Height are all changed in place. Halving 4 x 2 gives 2 x 1.
	TeskuViewportTools::DownscaleNearest(Pixels, Width, Height, 2);
	ASSERT_EQ(Width, 2);
	ASSERT_EQ(Height, 1);
	EXPECT_EQ(Pixels[0].R, 0);
	EXPECT_EQ(Pixels[1].R, 2);
	// Nothing to do at or under the limit, or without one.
	for (const int32 Limit : {4, 0, -1})
	{
		TArray<FColor> Same = Pixels;
		int32 W = 2;
		int32 H = 1;
		TeskuViewportTools::DownscaleNearest(Same, W, H, Limit);
		EXPECT_EQ(W, 2);
		EXPECT_EQ(Same.Num(), 2);
	}
}

TEST_F(FRenderToolsTest, TheRenderShowsTheLevelFromTheView)
{
	// 500 cm along X is the point that Front looks at, given as 5 m below.
	Place(TEXT("Crate"), FVector(500, 0, 0));
	// A sun behind the camera lights the crate's face towards it.
	World()->SpawnActor<ADirectionalLight>(FVector::ZeroVector, FRotator::ZeroRotator);
	Ok(TEXT("create_camera"), R"({"name": "Front", "location": [0, 0, 0], "look_at": [5, 0, 0]})");
	Ok(TEXT("create_camera"), R"({"name": "Away", "location": [0, 0, 0], "look_at": [-5, 0, 0]})");
	const auto Centre = [this](const char* Params)
	{
		// Reads the saved file and returns its middle pixel. For 64 x 36 that is row 18, column
		// 32, index 18 * 64 + 32 = 1184.
		const FImage Image = ReadFile(Ok(TEXT("render_image"), Params)->GetStringField(TEXT("file_path")));
		return Image.AsBGRA8()[(Image.SizeY / 2) * Image.SizeX + Image.SizeX / 2];
	};
	const FColor Seen = Centre(R"({"camera": "Front", "name": "front", "width": 64, "height": 36, "return_image": false})");
	const FColor Behind = Centre(R"({"camera": "Away", "name": "away", "width": 64, "height": 36, "return_image": false})");
	EXPECT_GT(Seen.R, 150) << "the crate's white, lit";
	// Equal channels mean a neutral grey or white, so nothing has tinted the crate or swapped the
	// colour channels for others.
	EXPECT_EQ(Seen.R, Seen.G);
	EXPECT_EQ(Seen.G, Seen.B);
	// Away stands in the same place but looks along -X, where there is no crate.
	EXPECT_NE(Behind, Seen);
}

TEST_F(FRenderToolsTest, ASessionThatCannotRenderIsToldSoBeforeAnythingElse)
{
	StopRendering();
	// The second and third requests are wrong in themselves. Both must still get
	// render_unavailable, which shows that the session is checked before the name and the camera.
	for (const char* Params : {R"({})", R"({"name": "a/b"})", R"({"camera": "Nobody"})"})
	{
		const FTeskuEnvelope Envelope = Run(TEXT("render_image"), Params);
		EXPECT_EQ(Code(Envelope), "render_unavailable") << Params;
		EXPECT_EQ(Message(Envelope), "This Unreal session cannot render (-NullRHI or a commandlet).") << Params;
	}
	EXPECT_TRUE(FSceneCaptureTesting::GetCaptures().IsEmpty());
	EXPECT_TRUE(RenderFiles().IsEmpty());
}

TEST_F(FRenderToolsTest, EachFailureOfTheCaptureIsARenderFailureThatLeavesNoCaptureActor)
{
	// Switch is stored as a function, because it may only be thrown once the loop has reset the
	// knobs for its row.
	struct FCase { const char* What; TFunction<void()> Switch; const char* Message; };
	const FCase Cases[] = {
		{"spawn", [] { FSpawnTesting::FailNextSpawns(ASceneCapture2D::StaticClass()); }, "The scene capture could not be created."},
		{"resource", [] { FSceneCaptureTesting::SetResourcesAvailable(false); }, "The render could not be read back."},
		{"read", [] { FSceneCaptureTesting::FailNextReads(1); }, "The render could not be read back."},
		{"too few pixels", [] { FSceneCaptureTesting::SetPixelCountError(1); }, "The render could not be read back."},
		{"too many pixels", [] { FSceneCaptureTesting::SetPixelCountError(-3); }, "The render could not be read back."},
		{"nothing renders", [] { FViewportTesting::SetRenderingAvailable(false); }, "The render could not be read back."},
		{"Mesa cannot start", [] { FRenderingTesting::StopRenderer(true); }, "The render could not be read back."},
	};
	for (const FCase& Case : Cases)
	{
		// Some switches stay on until they are reset, such as SetResourcesAvailable(false).
		// Without this a row could fail for the reason of the row before it.
		ResetKnobs();
		Case.Switch();
		const FTeskuEnvelope Envelope = Run(TEXT("render_image"), R"({"name": "broken", "width": 32, "height": 18})");
		EXPECT_EQ(Code(Envelope), "render_failed") << Case.What;
		EXPECT_EQ(Message(Envelope), Case.Message) << Case.What;
		// In the spawn row there never was an actor; in the others one may already exist when the
		// failure comes, and it must be removed on that path too.
		EXPECT_EQ(LiveCaptureActors(), 0) << Case.What;
		EXPECT_TRUE(RenderFiles().IsEmpty()) << Case.What;
		// A failed render must not be listed for the session either, or the list would name a file
		// that does not exist.
		EXPECT_TRUE(FTeskuSessionRenders::All().IsEmpty()) << Case.What;
	}
	// The switches were all one-off or reset, and Mesa can start again: the next render works.
	ResetKnobs();
	// The renderer was stopped by a call of its own in the last row, so it is switched back by
	// name here, next to the knobs.
	FRenderingTesting::StopRenderer(false);
	Ok(TEXT("render_image"), R"({"name": "fine", "width": 32, "height": 18})");
}
