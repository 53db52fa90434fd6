/*
 * Runs texture commands through the real command registry while the work behind their jobs is
 * replaced by doubles. SetUp points the configuration into the test project, empties the
 * process-wide registry and run queue, registers the commands and installs the doubles. Run and Ok
 * then execute a command from JSON text, and the double it reaches adds its input to Seen before
 * it ends through Finish. The doubles write under SeenLock on job threads but tests read Seen
 * without it, so a test drains or waits for its job first.
 */
#include "TextureCommandTest.h"

#include <atomic>
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "CoreGlobals.h"
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuRunQueue.h"
#include "Http/TeskuRateLimiter.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuEditorCommands.h"
#include "TeskuJobDrain.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuTextureJobBodies.h"

namespace TextureCommandTestSupport
{
	FCriticalSection& SeenLock()
	{
		// A function-local static is built once even when two job threads make the first call
		// together.
		static FCriticalSection Lock;
		return Lock;
	}

	/** What every double answers: while jobs are held it waits until cancelled, else it succeeds at once. */
	FTeskuTextureJobBodies::FResult Finish(FTeskuJobContext& Context, bool bHeld)
	{
		if (bHeld)
		{
			// The sleep is far longer than the 30 seconds WaitForJob allows, so a held job is
			// expected to leave by cancellation, which Sleep reports as an error that becomes the
			// job's own.
			TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
			if (Slept.HasError()) { return MakeError(Slept.StealError()); }
		}
		return MakeValue(MakeShared<FJsonObject>());
	}
}

FTextureCommandTest::FSeen& FTextureCommandTest::Seen()
{
	static FSeen Record;
	return Record;
}

std::atomic<bool>& FTextureCommandTest::HoldJobs()
{
	// Atomic because the test sets it while job threads read it.
	static std::atomic<bool> bHold{false};
	return bHold;
}

void FTextureCommandTest::SetUp()
{
	using namespace TextureCommandTestSupport;
	// The base goes first: the overrides below are built from its project's path.
	FTextureFixture::SetUp();
	GIsAutomationTesting = true;
	FTeskuConfig::ClearRuntimeOverrides();
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), TEXT("http://127.0.0.1:9/api/public/v1")},
		{TEXT("cache_dir"), Project.Path() + TEXT("/Cache")},
		{TEXT("downloads_dir"), Project.Path() + TEXT("/Downloads")},
	});
	// Recreated before the save-to project is set, since a new default object would discard it.
	UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("proj-1");
	FTeskuRunQueue::Get().Reset();
	FTeskuRunQueue::Get().ClearDropped();
	// The process-wide request budget would otherwise space the fake service's answers out over
	// real seconds once a few tests have spent it.
	FTeskuRateLimiter::Api().Configure(60000.0, 1000);
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCoreCommands::RegisterAll();
	FTeskuEditorCommands::RegisterTexture();
	Seen() = FSeen();
	// A double reads this on its job's thread after recording its input, so a test that wants held
	// jobs sets it before running the command.
	HoldJobs() = false;

	FTeskuTextureJobBodies& Bodies = FTeskuTextureJobBodies::Get();
	// The inner braces release the lock before Finish. Finish may sleep while jobs are held, and a
	// lock kept that long would block the doubles of other jobs.
	Bodies.Retexture = [](FTeskuJobContext& Context, const TSharedRef<FTeskuRetextureRequest>& Request)
	{
		{ FScopeLock Guard(&SeenLock()); Seen().Retextures.Add(Request); }
		return Finish(Context, HoldJobs());
	};
	// Ignores its arguments and counts calls, so a test can tell that an assembly was prepared but
	// not which one.
	Bodies.PrepareAssembly = [](FTeskuJobContext& Context, TWeakObjectPtr<AActor>, int32, bool)
	{
		{ FScopeLock Guard(&SeenLock()); ++Seen().Prepares; }
		return Finish(Context, HoldJobs());
	};
	Bodies.BatchPbr = [](FTeskuJobContext& Context, const FTeskuPbrRunInput& Input)
	{
		{ FScopeLock Guard(&SeenLock()); Seen().PbrRuns.Add(Input); }
		return Finish(Context, HoldJobs());
	};
	Bodies.ImageMaterial = [](FTeskuJobContext& Context, const FTeskuImageMaterialInput& Input)
	{
		{ FScopeLock Guard(&SeenLock()); Seen().ImageMaterials.Add(Input); }
		return Finish(Context, HoldJobs());
	};
	Bodies.LibraryMaterial = [](FTeskuJobContext& Context, const FTeskuLibraryMaterialInput& Input)
	{
		{ FScopeLock Guard(&SeenLock()); Seen().LibraryMaterials.Add(Input); }
		return Finish(Context, HoldJobs());
	};
	Bodies.CaptureReference = [](FTeskuJobContext& Context, const FTeskuCaptureInput& Input)
	{
		{ FScopeLock Guard(&SeenLock()); Seen().Captures.Add(Input); }
		return Finish(Context, HoldJobs());
	};
}

void FTextureCommandTest::TearDown()
{
	// Drained before anything is undone: a job still running uses the doubles and writes to Seen,
	// and a held one ends only when it is cancelled here.
	DrainJobs();
	FTeskuRunQueue::Get().Reset();
	FTeskuRunQueue::Get().ClearDropped();
	FTeskuTextureJobBodies::Restore();
	FTeskuCommandRegistry::Get().Reset();
	FTeskuConfig::ClearRuntimeOverrides();
	Seen() = FSeen();
	GIsAutomationTesting = false;
	// The limiter is shared by the whole process, so the raised budget of SetUp must not leak into
	// other suites.
	FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
	FTextureFixture::TearDown();
}

FTeskuEnvelope FTextureCommandTest::Run(const TCHAR* Name, const std::string& Params, ETeskuScope Scope)
{
	// Malformed Params fail the test inside Json, and the call still goes ahead with what Json
	// returned.
	return FTeskuCommandRegistry::Get().Execute(FName(Name), Json(Params), Scope, 120.0);
}

TSharedPtr<FJsonObject> FTextureCommandTest::Ok(const TCHAR* Name, const std::string& Params)
{
	const FTeskuEnvelope Envelope = Run(Name, Params);
	EXPECT_TRUE(Envelope.Ok()) << Utf8(Name) << " " << Params << " -> " << Utf8(Envelope.ToString(false));
	const TSharedPtr<FJsonObject> Result = FTeskuParams::Obj(Envelope.Body, TEXT("result"));
	// A reply without a result yields an empty object, so a caller can read fields without a null
	// test; the failure itself was recorded above.
	return Result.IsValid() ? Result : MakeShared<FJsonObject>();
}

std::string FTextureCommandTest::Failure(const FTeskuEnvelope& Envelope)
{
	if (Envelope.Ok()) { return "<ok>"; }
	const TSharedPtr<FJsonObject> Error = FTeskuParams::Obj(Envelope.Body, TEXT("error"));
	// The code stands first so that a test can match it by prefix and leave the message free.
	return Utf8(FTeskuParams::Str(Error, TEXT("code"), FString()) + TEXT(": ") + FTeskuParams::Str(Error, TEXT("message"), FString()));
}

TSharedPtr<FJsonObject> FTextureCommandTest::Json(const std::string& Text)
{
	TSharedPtr<FJsonObject> Object;
	// Text that does not parse is printed with the failure, and the returned pointer may then be
	// null.
	EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Text.c_str()))), Object)) << Text;
	return Object;
}

std::string FTextureCommandTest::JsonText(const TSharedPtr<FJsonObject>& Object)
{
	FString Text;
	// ToSharedRef needs a valid object, unlike the overload for values below. The condensed policy
	// writes no line breaks or indentation, so results compare as plain strings.
	FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Utf8(Text);
}

std::string FTextureCommandTest::JsonText(const TSharedPtr<FJsonValue>& Value)
{
	// Keeps a missing field apart from a JSON null, which is written as null.
	if (!Value.IsValid()) { return "<absent>"; }
	FString Text;
	FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Utf8(Text);
}

TSharedRef<FTeskuJob> FTextureCommandTest::HoldKey(FName Key)
{
	// Passes true to Finish, so this job is held whatever HoldJobs says and leaves no trace in
	// Seen. It keeps the key busy until it is cancelled, at the latest by the drain in TearDown.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("holder"), nullptr, Key, TEXT("Held by a test."), FString(),
		[](FTeskuJobContext& Context) { return TextureCommandTestSupport::Finish(Context, true); });
	check(Started.HasValue());
	return Started.GetValue();
}

bool FTextureCommandTest::WaitForJob(const FString& JobId)
{
	return UE::Testing::PumpUntil([&JobId]()
		{
			const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
			// A job the manager does not find counts as ended, so a mistyped id also returns true
			// at once.
			return !Job.IsValid() || Job->bFinalized.load();
		},
		30.0);
}

void FTextureCommandTest::DrainJobs() { DrainTeskuJobs(); }

TSharedPtr<FTeskuJob> FTextureCommandTest::JobOf(const TSharedPtr<FJsonObject>& Reply)
{
	return FTeskuJobManager::Get().Find(FTeskuParams::Str(Reply, TEXT("job_id"), FString()));
}

FString FTextureCommandTest::WriteFile(const TCHAR* Name, int64 Bytes) const
{
	const FString Path = Project.Path() + TEXT("/Files/") + Name;
	TArray<uint8> Data;
	// The content is zeros whatever the extension says: the file has a path and a size but holds
	// no picture.
	Data.SetNumZeroed(Bytes);
	EXPECT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path));
	return Path;
}

FLooksShape FTextureCommandTest::UnwrappedBox()
{
	FLooksShape Shape = FLooksShape::Box(FVector3f(100, 100, 100));
	// Six corners per face: face F takes cell F of a 3 x 2 grid, shrunk a little so cells never touch.
	for (int32 Corner = 0; Corner < Shape.UVs.Num(); ++Corner)
	{
		// Corner 20 belongs to face 3, which takes cell (0, 1). Its U then runs from 0.05 / 3 =
		// 0.017 to 0.95 / 3 = 0.317, and the next cell's starts at 1.05 / 3 = 0.35, which leaves
		// the gap.
		const int32 Face = Corner / 6;
		const FVector2f Cell((float)(Face % 3), (float)(Face / 3));
		Shape.UVs[Corner] = FVector2f((Cell.X + 0.05f + Shape.UVs[Corner].X * 0.9f) / 3.0f, (Cell.Y + 0.05f + Shape.UVs[Corner].Y * 0.9f) / 2.0f);
	}
	return Shape;
}

AStaticMeshActor* FTextureCommandTest::PlaceBox(const TCHAR* PackageName, const TCHAR* Label)
{
	// Keeps the plain box's UVs; a test that needs separate faces starts from UnwrappedBox
	// instead.
	UStaticMesh* Mesh = NewMesh(PackageName, FLooksShape::Box(FVector3f(100, 100, 100)));
	return Place(Mesh, Label);
}
