// The textures of an import: their pixels decoded and packed on a job worker while the game thread
// keeps its loop running (and while the geometry is read on its own worker), the assets made from
// them on the game thread, and a cancel of that work leaving nothing of the import behind.
#include "ImportUsdzTestSupport.h"

#include "Async/Async.h"
#include "EditorAssetSubsystem.h"
#include "HAL/PlatformProcess.h"
#include "Engine/Texture2D.h"
#include "ImageUtils.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuStageImportBackend.h"
#include "Import/TeskuTexturePixels.h"
#include "Import/TeskuTextureBuilder.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/MaterialInterface.h"
#include "Misc/ITransaction.h"
#include "ScopedTransaction.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UsdFixtureFiles.h"

#include <atomic>
#include <filesystem>

namespace
{
	// Makes a square PNG whose colours change from pixel to pixel, so that shifted or swapped
	// pixels show up in a comparison. Red climbs by 7 a pixel and green by 1, both wrapping at
	// 256: with seed 10, pixel 40 has red 290 - 256 = 34 and green 50. The seed is also the blue
	// value, which keeps the three maps apart.
	TArray<uint8> GradientPng(int32 Side, uint8 Seed)
	{
		TArray<FColor> Colours;
		Colours.SetNumUninitialized(Side * Side);
		for (int32 Index = 0; Index < Colours.Num(); ++Index) { Colours[Index] = FColor(uint8(Index * 7 + Seed), uint8(Index + Seed), uint8(Seed), 255); }
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(Side, Side, Colours, Png);
		return Png;
	}

	// The length is passed along because PNG data contains zero bytes, at which a string built
	// from the pointer alone would end.
	std::string Bytes(const TArray<uint8>& Data) { return std::string(reinterpret_cast<const char*>(Data.GetData()), Data.Num()); }

	// Finished jobs are listed too: tests read the status of the last one after the import has
	// returned. They take Last() as the newest job of this kind.
	TArray<TSharedRef<FTeskuJob>> PixelJobs()
	{
		TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
		Jobs.RemoveAll([](const TSharedRef<FTeskuJob>& Job) { return Job->Kind != FTeskuTexturePixels::JobKind(); });
		return Jobs;
	}

	// Reads the top mip of the texture's source data, which is what the import wrote, not the
	// compressed form built from it for a platform.
	TArray<uint8> SourcePixels(const UTexture2D* Texture)
	{
		TArray<uint8> Mip;
		EXPECT_TRUE(Texture->Source.GetMipData(Mip, 0));
		return Mip;
	}

	/** Waits on a worker, up to ten seconds, for the condition. */
	bool WaitOnWorker(const TFunction<bool()>& Condition)
	{
		// The limit lets a test fail instead of hanging when the other side never comes.
		for (int32 Step = 0; Step < 10000; ++Step)
		{
			if (Condition()) { return true; }
			FPlatformProcess::Sleep(0.001f);
		}
		// One more look, so that a condition which came true during the last sleep still counts.
		return Condition();
	}

	class FImportTexturesTest : public FImportUsdzTest
	{
	protected:
		void TearDown() override
		{
			// Both hooks are static, and some of the lambdas put there hold references to a test's
			// locals. Clearing them here covers a test that stopped early at an ASSERT; otherwise
			// a later import would call into variables that no longer exist.
			FTeskuTexturePixels::SetBeforeWorkForTesting(nullptr);
			FTeskuStageImportBackend::SetBeforeGeometryForTesting(nullptr);
			FImportUsdzTest::TearDown();
		}

		/** A box bound to one material reading a base colour (16 px), a roughness (8 px: packed at 16) and a metallic map. */
		FString TexturedBox()
		{
			// The paths in the connections must match the prim names, and the three asset paths
			// must match the names under which the PNG files are packed below.
			const std::string Usda = "#usda 1.0\n(\n    defaultPrim = \"Mug\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\ndef Xform \"Mug\"\n{\n"
				"    def Material \"Glaze\"\n    {\n        token outputs:surface.connect = </Mug/Glaze/Surface.outputs:surface>\n"
				"        def Shader \"Surface\"\n        {\n            uniform token info:id = \"UsdPreviewSurface\"\n"
				"            color3f inputs:diffuseColor.connect = </Mug/Glaze/Albedo.outputs:rgb>\n"
				"            float inputs:roughness.connect = </Mug/Glaze/Rough.outputs:r>\n"
				"            float inputs:metallic.connect = </Mug/Glaze/Metal.outputs:r>\n"
				"            token outputs:surface\n        }\n"
				"        def Shader \"Albedo\"\n        {\n            uniform token info:id = \"UsdUVTexture\"\n            asset inputs:file = @textures/albedo.png@\n            float3 outputs:rgb\n        }\n"
				"        def Shader \"Rough\"\n        {\n            uniform token info:id = \"UsdUVTexture\"\n            asset inputs:file = @textures/rough.png@\n            float outputs:r\n        }\n"
				"        def Shader \"Metal\"\n        {\n            uniform token info:id = \"UsdUVTexture\"\n            asset inputs:file = @textures/metal.png@\n            float outputs:r\n        }\n"
				"    }\n"
				"    def Mesh \"Body\"\n    {\n        rel material:binding = </Mug/Glaze>\n"
				"        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
				"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
				"        point3f[] points = [(0, 0, 0), (20, 0, 0), (20, 20, 0), (0, 20, 0), (0, 0, 20), (20, 0, 20), (20, 20, 20), (0, 20, 20)]\n    }\n}\n";
			std::filesystem::create_directories(Project.Std() / "Downloads");
			const FString Path = WriteUsdFixture(Project / TEXT("Downloads"), TEXT("glazed"), Usda, EUsdFixtureForm::Package,
				{{"textures/albedo.png", Bytes(Albedo)}, {"textures/rough.png", Bytes(Rough)}, {"textures/metal.png", Bytes(Metal)}});
			EXPECT_FALSE(Path.IsEmpty());
			return Path;
		}

		// The same bytes go into the package and into the direct Decode and PackOrm calls, which
		// is what allows the tests to compare pixels exactly.
		const TArray<uint8> Albedo = GradientPng(16, 10);
		const TArray<uint8> Rough = GradientPng(8, 90);
		const TArray<uint8> Metal = GradientPng(16, 200);
	};
}

TEST_F(FImportTexturesTest, TheTexturesArePixelForPixelTheDecodedAndPackedMapsMadeOnAWorker)
{
	// Jobs from earlier work may still be listed, so only the difference is checked.
	const int32 JobsBefore = PixelJobs().Num();
	auto Imported = Import(TexturedBox(), Options(TEXT("mug-1")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry | Building materials | Moving into place | Building the mesh | "
							"Building collision and physics | Writing metadata | Saving assets | Placing in the level");
	const TArray<FString>& Paths = Imported.GetValue().TexturePaths;
	// Three maps become two textures: the base colour, and roughness and metallic packed into one.
	ASSERT_EQ(Paths.Num(), 2) << Utf8(FString::Join(Paths, TEXT(", ")));
	EXPECT_TRUE(Paths[0].EndsWith(TEXT("_BC")) || Paths[0].Contains(TEXT("_BC.")));
	EXPECT_TRUE(Paths[1].Contains(TEXT("_ORM.")));

	// The same pixels the game thread made itself before.
	const UTexture2D* BaseColor = FindObject<UTexture2D>(nullptr, *Paths[0]);
	const UTexture2D* Orm = FindObject<UTexture2D>(nullptr, *Paths[1]);
	ASSERT_NE(BaseColor, nullptr);
	ASSERT_NE(Orm, nullptr);
	// The expected pixels come from the same functions, called here directly. The comparison shows
	// that the worker and the asset making pass them on unchanged.
	const FTeskuTexturePixels Decoded = FTeskuTexturePixels::Decode(Albedo);
	ASSERT_TRUE(Decoded.IsValid());
	EXPECT_EQ(BaseColor->Source.GetSizeX(), 16);
	EXPECT_TRUE(SourcePixels(BaseColor) == Decoded.Pixels);
	EXPECT_TRUE(BaseColor->SRGB);
	// The metallic map goes before the roughness map, and the two maps this material lacks are
	// null. The scale and bias have to be the builder's own for the bytes to agree.
	const FTeskuTexturePixels Packed = FTeskuTexturePixels::PackOrm(&Metal, &Rough, nullptr, nullptr, FTeskuTextureBuilder::StandardIorScale,
		FTeskuTextureBuilder::StandardIorBias);
	ASSERT_TRUE(Packed.IsValid());
	EXPECT_EQ(Orm->Source.GetSizeX(), 16) << "the smaller roughness map is resized to the metallic map's size";
	EXPECT_TRUE(SourcePixels(Orm) == Packed.Pixels);
	// The import saves its assets, so a dirty package would mean that the texture was changed
	// after it was saved.
	EXPECT_FALSE(Orm->GetPackage()->IsDirty());

	const TArray<TSharedRef<FTeskuJob>> Jobs = PixelJobs();
	ASSERT_EQ(Jobs.Num(), JobsBefore + 1) << "one job made every texture's pixels";
	EXPECT_EQ(Jobs.Last()->GetStatus(), ETeskuJobStatus::Succeeded);
}

TEST_F(FImportTexturesTest, CancellingTheTextureWorkEndsTheImportWithNothingMade)
{
	const FString Path = TexturedBox();
	// The user cancels the job after its first texture, before the second.
	FTeskuTexturePixels::SetBeforeWorkForTesting([](int32 Index)
		{
			// The hook gets the texture's index, counted from 0, before that texture's work: at
			// index 1 the first one is done.
			if (Index != 1) { return; }
			const TArray<TSharedRef<FTeskuJob>> Jobs = PixelJobs();
			// A failed ASSERT inside the lambda returns from the lambda only, not from the test.
			ASSERT_FALSE(Jobs.IsEmpty());
			EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Jobs.Last()->Id).HasValue());
		});
	auto Imported = Import(Path, Options(TEXT("mug-1")));
	ASSERT_TRUE(Imported.HasError());
	EXPECT_EQ(Utf8(Imported.GetError().Code), "cancelled");
	// The list ends at the materials step, so nothing was moved into place, built or saved.
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry | Building materials");
	EXPECT_EQ(PixelJobs().Last()->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(AnyStaging());
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->ListAssets(TEXT("/Game/Tesku/P"), true, false).IsEmpty());
	std::error_code Ignored;
	// The disk is checked as well as the asset list, since a leftover folder need not hold an
	// asset.
	EXPECT_FALSE(std::filesystem::exists(Project.Std() / "Content" / "Tesku" / "P", Ignored));

	// Nothing is left that a second import would trip on.
	FTeskuTexturePixels::SetBeforeWorkForTesting(nullptr);
	auto Again = Import(Path, Options(TEXT("mug-1")));
	ASSERT_TRUE(Again.HasValue()) << Utf8(Again.GetError().Message);
	// Reuse here would mean that a record of the cancelled import had survived.
	EXPECT_FALSE(Again.GetValue().bReusedExisting);
	EXPECT_EQ(Again.GetValue().TexturePaths.Num(), 2);
}

TEST_F(FImportTexturesTest, InsideAnOpenUndoStepThePackIsMadeWithoutAJob)
{
	// The loop's passes would let other edits into the open step: the pixels are made on the game thread, as before.
	const int32 Before = PixelJobs().Num();
	TArray<FString> Warnings;
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("Tesku: Material Glaze")));
		// Makes sure that an undo step really is open; without one this would only exercise the
		// ordinary path.
		ASSERT_NE(GUndo, nullptr);
		UTexture2D* Orm = FTeskuTextureBuilder::BuildOrmTexture(&Metal, &Rough, nullptr, TEXT("/Game/Tesku/Materials/Glaze"), TEXT("T_Glaze_ORM"), 0, Warnings);
		ASSERT_NE(Orm, nullptr);
		const FTeskuTexturePixels Packed = FTeskuTexturePixels::PackOrm(&Metal, &Rough, nullptr, nullptr, FTeskuTextureBuilder::StandardIorScale,
			FTeskuTextureBuilder::StandardIorBias);
		EXPECT_TRUE(SourcePixels(Orm) == Packed.Pixels);
	}
	// The transaction closed with the block above. The job count is unchanged, so the pack was
	// made directly.
	EXPECT_EQ(PixelJobs().Num(), Before);
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FImportTexturesTest, AnImportIntoTheFolderOfOneWaitingOnItsWorkerIsRefusedUntilItEnds)
{
	const FString Path = TexturedBox();
	// A command served by the loop while the first import waits on its textures asks for the same asset.
	TOptional<TValueOrError<FTeskuImportResult, FTeskuError>> Nested;
	bool bAsked = false;
	FTeskuTexturePixels::SetBeforeWorkForTesting([&Path, &Nested, &bAsked](int32 Index)
		{
			// Asks once only. If the nested import were let through, it would reach this hook
			// itself and send another request.
			if (Index != 0 || bAsked) { return; }
			bAsked = true;
			FEventRef Done;
			// The hook runs on the pixels' worker, so the request is handed to the game thread,
			// whose loop is running while the first import waits. Done and the other locals may be
			// captured by reference because the worker stays in this function until the task has
			// triggered the event.
			AsyncTask(ENamedThreads::GameThread, [&Path, &Nested, &Done]
				{
					Nested.Emplace(FTeskuImportPipeline::ImportUsdz(Path, Options(TEXT("mug-1"))));
					Done->Trigger();
				});
			// Holds the worker, and with it the first import, until the nested request has its
			// answer. If the game thread waited without running its loop, neither side could go
			// on.
			Done->Wait();
		});
	auto First = Import(Path, Options(TEXT("mug-1")));
	FTeskuTexturePixels::SetBeforeWorkForTesting(nullptr);
	ASSERT_TRUE(First.HasValue()) << Utf8(First.GetError().Message);
	EXPECT_EQ(First.GetValue().TexturePaths.Num(), 2);
	EXPECT_TRUE(First.GetValue().Warnings.FilterByPredicate([](const FString& Warning) { return Warning.Contains(TEXT("Could not move")); }).IsEmpty());
	ASSERT_TRUE(Nested.IsSet());
	ASSERT_TRUE(Nested->HasError());
	// The nested import is turned away with an error at once. Waiting for the first one would
	// block the very loop that the first one needs to finish.
	EXPECT_EQ(Utf8(Nested->GetError().Code), "busy");
	EXPECT_EQ(Utf8(Nested->GetError().Message), "glazed.usdz is being imported into /Game/Tesku/P/Mug; try again when that import ends.");
	EXPECT_FALSE(AnyStaging());

	// Once it has ended, the same import runs (and reuses what the first made).
	auto Again = Import(Path, Options(TEXT("mug-1")));
	ASSERT_TRUE(Again.HasValue()) << Utf8(Again.GetError().Message);
	EXPECT_TRUE(Again.GetValue().bReusedExisting);
}

TEST_F(FImportTexturesTest, ThePixelsAreMadeWhileTheGeometryIsReadAndTheMaterialsStepTakesThem)
{
	const FString Path = TexturedBox();
	const int32 JobsBefore = PixelJobs().Num();
	// Each worker waits for the other to have started: both can go on only if they run at the same time.
	std::atomic<bool> bGeometryStarted{false};
	std::atomic<bool> bPixelsStarted{false};
	std::atomic<bool> bMetOnGeometry{false};
	std::atomic<bool> bMetOnPixels{false};
	FTeskuStageImportBackend::SetBeforeGeometryForTesting([&] {
		// Each side raises its own flag before it waits for the other's. The other way round, both
		// would wait out their full ten seconds.
		bGeometryStarted = true;
		bMetOnGeometry = WaitOnWorker([&] { return bPixelsStarted.load(); });
	});
	FTeskuTexturePixels::SetBeforeWorkForTesting([&](int32 Index) {
		if (Index != 0) { return; }
		bPixelsStarted = true;
		bMetOnPixels = WaitOnWorker([&] { return bGeometryStarted.load(); });
	});
	auto Imported = Import(Path, Options(TEXT("mug-1")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	// If the two jobs ran one after the other, the first to start would time out and leave its
	// flag false.
	EXPECT_TRUE(bMetOnGeometry.load() && bMetOnPixels.load()) << "the pixels were being made while the geometry was read";
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry | Building materials | Moving into place | Building the mesh | "
							"Building collision and physics | Writing metadata | Saving assets | Placing in the level");
	const TArray<TSharedRef<FTeskuJob>> Jobs = PixelJobs();
	// A single new job means that the pixels begun during the geometry step were the ones the
	// materials step used.
	ASSERT_EQ(Jobs.Num(), JobsBefore + 1) << "the materials step made no pixels of its own";
	EXPECT_EQ(Jobs.Last()->GetStatus(), ETeskuJobStatus::Succeeded);
	const TArray<FString>& Paths = Imported.GetValue().TexturePaths;
	ASSERT_EQ(Paths.Num(), 2);
	const UTexture2D* BaseColor = FindObject<UTexture2D>(nullptr, *Paths[0]);
	ASSERT_NE(BaseColor, nullptr);
	EXPECT_TRUE(SourcePixels(BaseColor) == FTeskuTexturePixels::Decode(Albedo).Pixels);
}

TEST_F(FImportTexturesTest, AnImportEndedBeforeItsMaterialsCancelsThePixelsMadeAheadAndWaitsForTheirWorker)
{
	const FString Path = TexturedBox();
	// The geometry's work is cancelled; the pixels' worker is held until its own cancel comes.
	FTeskuStageImportBackend::SetBeforeGeometryForTesting([] {
		TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(true);
		// Picks out the geometry's job, so that the cancel below goes to that one and leaves the
		// pixels' job to be cancelled by the import itself.
		Jobs.RemoveAll([](const TSharedRef<FTeskuJob>& Job) { return Job->Kind != FTeskuStageImportBackend::GeometryJobKind(); });
		ASSERT_FALSE(Jobs.IsEmpty());
		EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Jobs.Last()->Id).HasValue());
	});
	std::atomic<bool> bHeldUntilCancelled{false};
	FTeskuTexturePixels::SetBeforeWorkForTesting([&bHeldUntilCancelled](int32 Index) {
		if (Index != 0) { return; }
		const TArray<TSharedRef<FTeskuJob>> Jobs = PixelJobs();
		ASSERT_FALSE(Jobs.IsEmpty());
		const TSharedRef<FTeskuJob> Job = Jobs.Last();
		// Nothing in this test cancels the pixels' job, so the condition comes true only if the
		// import does so while it ends. Without that cancel the wait gives up after ten seconds
		// and the flag stays false.
		bHeldUntilCancelled = WaitOnWorker([&Job] { return Job->IsCancelled(); });
	});
	auto Imported = Import(Path, Options(TEXT("mug-1")));
	ASSERT_TRUE(Imported.HasError());
	EXPECT_EQ(Utf8(Imported.GetError().Code), "cancelled");
	// The materials step was not reached, so the pixels made ahead had no step left to take them.
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry");
	EXPECT_TRUE(bHeldUntilCancelled.load());
	ASSERT_FALSE(PixelJobs().IsEmpty());
	// Checked straight after the return, with no waiting here: the import itself must have waited
	// for the job to end.
	EXPECT_TRUE(PixelJobs().Last()->IsTerminal()) << "the import returned after the worker let go of the package's bytes";
	EXPECT_EQ(PixelJobs().Last()->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(AnyStaging());
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->ListAssets(TEXT("/Game/Tesku/P"), true, false).IsEmpty());
}
