// Preparing an agent-built asset: the job, the atlas channel, the records of UV channels, sizes,
// one undo step, the bake on tiny atlases, and the atlas parent material.
#include "AssemblyFixture.h"

#include <cmath>
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Engine/Texture2D.h"
#include "StaticMeshResources.h"
#include "Engine/World.h"
#include "HAL/IConsoleManager.h"
#include "HAL/FileManager.h"
#include "ImageCore.h"
#include "ImageCore.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureCoordinate.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MaterialEditingLibrary.h"
#include "Misc/ScopeExit.h"
#include "ScopedTransaction.h"
#include "Settings/TeskuProjectSettings.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/PackageTesting.h"
#include "Testing/UVGenerationTesting.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/Package.h"

namespace
{
	// Adds what the preparation tests share: a preparation run directly on the game thread inside
	// one transaction, and readers that take UV channels and texels from the source data rather
	// than from built render data.
	class FAssemblyPrepareTest : public FAssemblyFixture
	{
	protected:
		void TearDown() override
		{
			// Both overrides are set through free functions, so they would outlive the fixture.
			// Clearing them here also covers a test that left early through an ASSERT.
			UE::Testing::SetGenerateUVOverride(nullptr);
			UE::Testing::SetSavesRefusedUnder(TEXT("/Tesku/"), false);
			FAssemblyFixture::TearDown();
		}

		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> PrepareStool(int32 Size, bool bBake)
		{
			// The scope gathers what the preparation modifies into one undo step, so a test takes
			// it back with a single UndoTransaction. Parts are collected anew on each call, which
			// lets a test change the stool between calls; Root must head a valid asset by then.
			const FScopedTransaction Transaction(FText::FromString(TEXT("Tesku: Prepare Stool Asset")));
			return TeskuAssembly::Prepare(*TeskuAssembly::CollectParts(Root), Size, bBake);
		}

		static TArray<FVector2f> Channel(const UStaticMesh* Mesh, int32 Index)
		{
			TArray<FVector2f> Out;
			const FMeshDescription* Description = Mesh->GetMeshDescription(0);
			const TVertexInstanceAttributesConstRef<FVector2f> Uvs = FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs();
			// Values come out in element ID order, with free slots skipped. Callers that read them
			// in threes count on the corners of each triangle having consecutive instances, as the
			// box meshes give them. Index must be below the mesh's channel count.
			for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs()) { Out.Add(Uvs.Get(Instance, Index)); }
			return Out;
		}

		static TArray<FColor> TexelsOf(const UTexture* Texture)
		{
			FImage Image;
			// A null texture or an unreadable mip gives an empty array, so tests that index into
			// the result check its length first. Converting to BGRA8 in sRGB lets texels be
			// compared as bytes whatever the source format, and they are copied out because the
			// view only borrows from the local image.
			if (!Texture || !Texture->Source.GetMipImage(Image, 0)) { return {}; }
			Image.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
			const TArrayView<const FColor> View = static_cast<const FImage&>(Image).AsBGRA8();
			return TArray<FColor>(View.GetData(), View.Num());
		}

		static void GiveUvChannels(UStaticMesh* Mesh, int32 Count)
		{
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			// The channel count is read again each round because AddUVChannel changes it. A mesh
			// that already has Count channels or more gains none. Count has to stay within the
			// engine's channel limit, since reaching it is the only way out of the loop.
			while (FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs().GetNumChannels() < Count) { FStaticMeshOperations::AddUVChannel(*Description); }
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
		}
	};

	/** An sRGB byte through the standard curve, independently of the engine's tables. */
	double TestSrgbToLinear(uint8 Value)
	{
		// Bytes 0 to 10 fall on the straight part of the curve (10 / 255 = 0.039) and the rest on
		// the power part. Byte 100, for example, is 0.392 and gives about 0.127.
		const double C = Value / 255.0;
		return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
	}

	int32 TestLinearToSrgb(double Linear)
	{
		// The inverse of the curve above, rounded to the nearest byte value: 0.8 gives 0.906, and
		// times 255 that is 231. The input is not clamped, so it has to lie between 0 and 1.
		const double S = Linear <= 0.0031308 ? Linear * 12.92 : 1.055 * std::pow(Linear, 1.0 / 2.4) - 0.055;
		return int32(std::lround(S * 255.0));
	}

	void ExpectNear(const FColor& Actual, int32 R, int32 G, int32 B, const char* What)
	{
		// One step of tolerance absorbs rounding differences between the curve computed here in
		// doubles and the bake's own conversion. Alpha is left to the caller.
		EXPECT_NEAR(Actual.R, R, 1) << What;
		EXPECT_NEAR(Actual.G, G, 1) << What;
		EXPECT_NEAR(Actual.B, B, 1) << What;
	}
}

TEST_F(FAssemblyPrepareTest, TheJobGivesEveryPartTheAtlasMaterialAndTheMeshesChannelTwo)
{
	BuildStool();
	// The leg starts with four channels and the seat with one, so a single run covers both cases:
	// the leg already has a channel 2 to be overwritten, while the seat has to be grown to three.
	// Channel 0 of the seat and channel 1 of the leg are kept to show that the neighbours of the
	// atlas channel are not touched.
	GiveUvChannels(LegMesh, 4);
	const TArray<FVector2f> SeatUv0 = Channel(SeatMesh, 0);
	const TArray<FVector2f> LegUv1 = Channel(LegMesh, 1);

	// The job gets a weak pointer because an actor can be destroyed while the work is still
	// pending.
	const TWeakObjectPtr<AActor> Weak(Root);
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("prepare_assembly"), MakeShared<FJsonObject>(),
		FName(TeskuTexture::RetextureBusyKey()), FString(), TEXT("Preparing..."),
		[Weak](FTeskuJobContext& Context) { return TeskuTexture::RunPrepareAssemblyJob(Weak, 1024, true, Context); });
	ASSERT_TRUE(Started.HasValue());
	const TSharedRef<FTeskuJob> Job = Started.GetValue();
	// The wait relies on the order of the status enum: values from Succeeded upward count as
	// ended, Cancelled among them. The next line then tells success from the other endings.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job] { return Job->GetStatus() >= ETeskuJobStatus::Succeeded; }, 300.0));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Prepared Stool Asset.");
	// The key is freed once the job's end has been seen on the game thread.
	EXPECT_TRUE(UE::Testing::PumpUntil([] { return !FTeskuJobManager::Get().IsBusy(FName(TeskuTexture::RetextureBusyKey())); }, 60.0));
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Prepare Stool Asset");

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	ASSERT_TRUE(Result.IsValid());
	TArray<FString> Keys;
	Result->Values.GetKeys(Keys);
	// Joining the keys checks their order as well as their names, so a field added to the result
	// or moved within it has to be changed here too.
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))),
		"parts,unique_meshes,faces,size,bake_colours,baked_triangles,uv_channel,hidden_faces,object,material,atlas_image,materials_replaced,warnings");
	EXPECT_EQ(Result->GetNumberField(TEXT("parts")), 3);
	EXPECT_EQ(Result->GetNumberField(TEXT("unique_meshes")), 2);
	// A box has 12 triangles, and faces are counted once per unique mesh: 2 x 12 = 24, not 36 for
	// the three parts. Materials are replaced per component, which is why that count is 3.
	EXPECT_EQ(Result->GetNumberField(TEXT("faces")), 24);
	// The job was asked for 1024, which is not an accepted size, so the result reports the size
	// that was really used.
	EXPECT_EQ(Result->GetNumberField(TEXT("size")), 4096);
	EXPECT_EQ(Result->GetNumberField(TEXT("baked_triangles")), 24);
	EXPECT_EQ(Result->GetNumberField(TEXT("materials_replaced")), 3);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("material"))), "/Game/Tesku/Assemblies/Stool_Asset/MI_Stool_Asset_Atlas.MI_Stool_Asset_Atlas");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("atlas_image"))), "/Game/Tesku/Assemblies/Stool_Asset/T_Stool_Asset_Atlas.T_Stool_Asset_Atlas");

	for (AStaticMeshActor* Part : {Seat, LegA, LegB})
	{
		EXPECT_EQ(Utf8(Part->GetStaticMeshComponent()->GetMaterial(0)->GetPathName()), Utf8(Result->GetStringField(TEXT("material"))));
		EXPECT_TRUE(TeskuTexture::HasOriginalMaterials(Part->GetStaticMeshComponent()));
	}
	EXPECT_EQ(SeatMesh->GetMaterial(0), Wood) << "the meshes' own materials stay";
	EXPECT_EQ(UvChannels(SeatMesh), 3);
	EXPECT_EQ(UvChannels(LegMesh), 4);
	EXPECT_EQ(Channel(SeatMesh, 0), SeatUv0);
	EXPECT_EQ(Channel(LegMesh, 1), LegUv1);

	// Every atlas coordinate in the unit square, and no triangle's box over another's: the islands lie apart.
	TArray<FBox2f> Boxes;
	for (const UStaticMesh* Mesh : {SeatMesh, LegMesh})
	{
		const TArray<FVector2f> Atlas = Channel(Mesh, 2);
		for (const FVector2f& Uv : Atlas)
		{
			EXPECT_GE(Uv.X, 0.0f);
			EXPECT_LE(Uv.X, 1.0f);
			EXPECT_GE(Uv.Y, 0.0f);
			EXPECT_LE(Uv.Y, 1.0f);
		}
		// Each run of three values is one triangle. The two meshes give 12 boxes each, so the
		// loops below compare 24 boxes in 276 pairs. Comparing boxes is stricter than comparing
		// triangles: even the two halves of one box side have to lie apart.
		for (int32 Corner = 0; Corner + 2 < Atlas.Num(); Corner += 3)
		{
			FBox2f Box(ForceInit);
			for (int32 Offset = 0; Offset < 3; ++Offset) { Box += Atlas[Corner + Offset]; }
			Boxes.Add(Box);
		}
	}
	for (int32 A = 0; A < Boxes.Num(); ++A)
	{
		for (int32 B = A + 1; B < Boxes.Num(); ++B)
		{
			// The margin lets boxes touch without counting as overlapping. If one ends at 0.5 and
			// the next starts at 0.5, the test 0.5 < 0.499999 fails and the pair passes.
			const bool bOverlap = Boxes[A].Min.X < Boxes[B].Max.X - 1e-6f && Boxes[B].Min.X < Boxes[A].Max.X - 1e-6f && Boxes[A].Min.Y < Boxes[B].Max.Y - 1e-6f &&
				Boxes[B].Min.Y < Boxes[A].Max.Y - 1e-6f;
			EXPECT_FALSE(bOverlap) << A << " and " << B;
		}
	}

	const TSharedPtr<FJsonObject> Record = TeskuAssembly::Load(Weak);
	ASSERT_TRUE(Record.IsValid());
	const TSharedPtr<FJsonObject> Before = Record->GetObjectField(TEXT("uv_before"));
	EXPECT_EQ(Before->GetNumberField(SeatMesh->GetPathName()), 1);
	EXPECT_EQ(Before->GetNumberField(LegMesh->GetPathName()), 4);
	EXPECT_EQ(Record->GetObjectField(TEXT("stats"))->GetNumberField(TEXT("unique_meshes")), 2);
	EXPECT_TRUE(TeskuAssembly::IsPrepared(*TeskuAssembly::CollectParts(Root)));

	// Again: the counts the first preparation saw stay.
	ASSERT_TRUE(PrepareStool(2048, false).HasValue());
	const TSharedPtr<FJsonObject> Again = TeskuAssembly::Load(Weak)->GetObjectField(TEXT("uv_before"));
	// The seat already has three channels when the second preparation starts, so a record
	// rewritten from the mesh as it stands would say 3 and the original count would be lost. The
	// count staying at 3 on the next line shows that channel 2 is reused instead of another one
	// being added.
	EXPECT_EQ(Again->GetNumberField(SeatMesh->GetPathName()), 1);
	EXPECT_EQ(UvChannels(SeatMesh), 3);
}

TEST_F(FAssemblyPrepareTest, AtlasSizesOtherThan2048Become4096)
{
	BuildStool();
	// The cases run on the same stool with no undo between them, so the atlas also has to change
	// size in place of an earlier one: it stays at 4096 for three runs, shrinks to 2048 and grows
	// back. An oversized 8192 falls to 4096 just as 0 does.
	const TPair<int32, int32> Cases[] = {{1024, 4096}, {0, 4096}, {8192, 4096}, {2048, 2048}, {4096, 4096}};
	for (const auto& Case : Cases)
	{
		const auto Result = PrepareStool(Case.Key, false);
		ASSERT_TRUE(Result.HasValue()) << Case.Key;
		EXPECT_EQ(Result.GetValue()->GetNumberField(TEXT("size")), Case.Value) << Case.Key;
		const UTexture* Atlas = TeskuAssembly::AtlasTextureOf(*TeskuAssembly::CollectParts(Root));
		ASSERT_NE(Atlas, nullptr);
		// The texture itself is measured too, since the reported size alone would not show that
		// the atlas was made that large.
		EXPECT_EQ(Atlas->Source.GetSizeX(), Case.Value) << Case.Key;
	}
}

TEST_F(FAssemblyPrepareTest, OneUndoTakesBackTheChannelsAndTheMaterials)
{
	BuildStool();
	// What each mesh shows, as its render data: undo brings back exactly this, redo exactly the prepared one.
	auto Shown = [](const UStaticMesh* Mesh)
	{
		// The render data is flattened to bytes so that one comparison covers positions, normals,
		// indices, UV channels and sections, and floats have to match bit for bit. The section's
		// fields are picked one by one, which keeps padding and unrelated members out of the
		// comparison.
		const FStaticMeshLODResources& Lod = Mesh->GetRenderData()->LODResources[0];
		TArray<uint8> Bytes;
		auto Put = [&Bytes](const void* Data, int64 Size) { Bytes.Append(static_cast<const uint8*>(Data), int32(Size)); };
		Put(Lod.Positions.GetData(), Lod.Positions.Num() * int64(sizeof(FVector3f)));
		Put(Lod.Normals.GetData(), Lod.Normals.Num() * int64(sizeof(FVector3f)));
		Put(Lod.Indices.GetData(), Lod.Indices.Num() * int64(sizeof(uint32)));
		for (const TArray<FVector2f>& Channel : Lod.TexCoords) { Put(Channel.GetData(), Channel.Num() * int64(sizeof(FVector2f))); }
		for (const FStaticMeshSection& Section : Lod.Sections)
		{
			const uint32 Fields[] = {Section.FirstIndex, Section.NumTriangles, Section.MinVertexIndex, Section.MaxVertexIndex, uint32(Section.MaterialIndex)};
			Put(Fields, sizeof(Fields));
		}
		Put(&Lod.NumTexCoords, sizeof(int32));
		return Bytes;
	};
	const TArray<uint8> SeatBefore = Shown(SeatMesh);
	const TArray<uint8> LegBefore = Shown(LegMesh);
	const FBoxSphereBounds BoundsBefore = SeatMesh->GetBounds();
	ASSERT_TRUE(PrepareStool(2048, true).HasValue());
	EXPECT_EQ(UvChannels(SeatMesh), 3);
	const TArray<uint8> SeatPrepared = Shown(SeatMesh);
	// Guards the undo checks below: if the preparation had left the render data as it was, they
	// would pass without proving anything.
	EXPECT_NE(SeatPrepared, SeatBefore);
	EXPECT_EQ(SeatMesh->GetRenderData()->LODResources[0].TexCoords.Num(), 3);
	// One undo has to restore three kinds of state: the channels in the mesh descriptions, the
	// materials on the components, and the built render data with its bounds. The last needs a
	// rebuild or a restored copy, because putting back the description alone would leave the mesh
	// showing the prepared geometry.
	GEditor->UndoTransaction();
	EXPECT_EQ(UvChannels(SeatMesh), 1);
	EXPECT_EQ(UvChannels(LegMesh), 1);
	for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { EXPECT_EQ(Part->GetStaticMeshComponent()->GetMaterial(0), Wood); }
	EXPECT_EQ(Shown(SeatMesh), SeatBefore);
	EXPECT_EQ(Shown(LegMesh), LegBefore);
	EXPECT_EQ(SeatMesh->GetBounds().BoxExtent, BoundsBefore.BoxExtent);
	EXPECT_EQ(SeatMesh->GetBounds().Origin, BoundsBefore.Origin);
	GEditor->RedoTransaction();
	EXPECT_EQ(UvChannels(SeatMesh), 3);
	EXPECT_EQ(Shown(SeatMesh), SeatPrepared);
}

TEST_F(FAssemblyPrepareTest, WithoutBakingTheAtlasIsUniformGrey)
{
	BuildStool();
	const auto Result = PrepareStool(2048, false);
	ASSERT_TRUE(Result.HasValue());
	EXPECT_EQ(Result.GetValue()->GetNumberField(TEXT("baked_triangles")), 0);
	EXPECT_FALSE(Result.GetValue()->GetBoolField(TEXT("bake_colours")));
	const TArray<FColor> Texels = TexelsOf(TeskuAssembly::AtlasTextureOf(*TeskuAssembly::CollectParts(Root)));
	ASSERT_EQ(Texels.Num(), 2048 * 2048);
	// Searching for the first texel that differs, alpha included, tests the whole atlas with one
	// expectation and gives the offending index when it fails.
	const int32 Off = Texels.IndexOfByPredicate([](const FColor& Texel) { return Texel != FColor(153, 153, 153, 255); });
	EXPECT_EQ(Off, INDEX_NONE);
}

TEST_F(FAssemblyPrepareTest, TrianglesWithNoAreaInTheAtlasStillCount)
{
	BuildStool();
	// The override answers one coordinate per vertex instance, so the unwrap is accepted, but they
	// all sit on the same point and each triangle has zero area in the atlas. The baked count
	// therefore has to count the triangles handled, 24, not those that coloured a pixel, and the
	// atlas keeps its grey.
	UE::Testing::SetGenerateUVOverride([](const FMeshDescription& Mesh, TMap<FVertexInstanceID, FVector2D>& Out) {
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Out.Add(Instance, FVector2D(0.5, 0.5)); }
		return true;
	});
	const auto Result = PrepareStool(2048, true);
	ASSERT_TRUE(Result.HasValue());
	EXPECT_EQ(Result.GetValue()->GetNumberField(TEXT("baked_triangles")), 24);
	const TArray<FColor> Texels = TexelsOf(TeskuAssembly::AtlasTextureOf(*TeskuAssembly::CollectParts(Root)));
	EXPECT_EQ(Texels.IndexOfByPredicate([](const FColor& Texel) { return Texel != FColor(153, 153, 153, 255); }), INDEX_NONE);
}

TEST_F(FAssemblyPrepareTest, UnwrapFailuresAndAssetsThatAreNoneChangeNothing)
{
	BuildStool();
	// The generator answers too few coordinates.
	UE::Testing::SetGenerateUVOverride([](const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>& Out) {
		// The generator reports success yet fills in a single coordinate, so the failure can only
		// be found by comparing what came back with what the mesh needs, not from the return
		// value.
		Out.Add(FVertexInstanceID(0), FVector2D(0, 0));
		return true;
	});
	auto Result = PrepareStool(2048, true);
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Code), "auto_uv_failed");
	EXPECT_EQ(Utf8(Result.GetError().Message), "Unreal could not unwrap the asset's parts into one atlas.");
	// Cleared before the plug-in is switched off, so that the second failure can only come from
	// the plug-in check and not from the generator.
	UE::Testing::SetGenerateUVOverride(nullptr);

	EnableModelingPlugin(false);
	Result = PrepareStool(2048, true);
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Message),
		"Preparing an asset needs the Geometry Script (geometry processing) plugins for its atlas. Enable them and try again.");
	// Checked after both failures: neither may have added a channel or written a record for the
	// root.
	EXPECT_EQ(UvChannels(SeatMesh), 1);
	EXPECT_FALSE(ReadAssemblies()->HasField(Root->GetPathName()));
	EnableModelingPlugin(true);

	// A lone mesh is no asset; an asset whose root went is none either.
	AStaticMeshActor* Lone = PlaceAt(SeatMesh, TEXT("Lone"), FVector(300, 0, 0));
	EXPECT_EQ(Utf8(TeskuTexture::PrepareAssemblyInTransaction(Lone, 2048, true).GetError().Message), "The asset no longer exists.");
	// The parts are copied out while the root still lives, so that Prepare itself is handed an
	// asset whose root has since been destroyed. Collecting them after DestroyActor would not test
	// that.
	const FTeskuAssembly Assembly = *TeskuAssembly::CollectParts(Root);
	TeskuTexture::EditorWorld()->DestroyActor(Root);
	EXPECT_EQ(Utf8(TeskuAssembly::Prepare(Assembly, 2048, true).GetError().Code), "not_an_assembly");

	// Parts whose meshes have no geometry.
	AActor* Hollow = SpawnEmpty(TEXT("Hollow"));
	// The empty shape leaves the mesh without triangles. The actors still form an asset that
	// CollectParts accepts, so the error has to come from Prepare.
	UStaticMesh* Empty = NewMesh(TEXT("/Game/Props/SM_Empty"), FLooksShape());
	Attach(PlaceAt(Empty, TEXT("E1"), FVector::ZeroVector), Hollow);
	EXPECT_EQ(Utf8(TeskuAssembly::Prepare(*TeskuAssembly::CollectParts(Hollow), 2048, true).GetError().Code), "no_geometry");
}

TEST_F(FAssemblyPrepareTest, TheAtlasParentIsMadeOnceReadingChannelTwoAndUsedWithNanite)
{
	TArray<FString> Warnings;
	UMaterialInterface* Parent = TeskuAssembly::AtlasParentMaterial(Warnings);
	ASSERT_NE(Parent, nullptr) << Utf8(FString::Join(Warnings, TEXT(" | ")));
	EXPECT_EQ(Utf8(Parent->GetPathName()), "/Tesku/Materials/M_Tesku_Base_Atlas.M_Tesku_Base_Atlas");
	UMaterial* Atlas = Cast<UMaterial>(Parent);
	ASSERT_NE(Atlas, nullptr);
	EXPECT_TRUE(Atlas->bUsedWithNanite);
	int32 Samples = 0;
	for (UMaterialExpression* Expression : Atlas->GetExpressions())
	{
		auto* Sample = Cast<UMaterialExpressionTextureSample>(Expression);
		if (!Sample) { continue; }
		++Samples;
		// A texture sample with nothing connected to its coordinates reads channel 0, so each
		// sample in the atlas master needs a coordinate node of its own set to channel 2. The
		// outer check shows that the node belongs to this material and not to the base master.
		auto* Coordinate = Cast<UMaterialExpressionTextureCoordinate>(Sample->Coordinates.Expression);
		ASSERT_NE(Coordinate, nullptr);
		EXPECT_EQ(Coordinate->CoordinateIndex, 2);
		EXPECT_EQ(Coordinate->GetOuter(), Atlas);
	}
	// Without this the loop above would pass on a material that has no texture samples at all.
	EXPECT_GT(Samples, 0);
	// The base master itself still reads channel 0.
	for (UMaterialExpression* Expression : Cast<UMaterial>(StaticLoadObject(UMaterial::StaticClass(), nullptr,
			 TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base")))->GetExpressions())
	{
		if (auto* Sample = Cast<UMaterialExpressionTextureSample>(Expression)) { EXPECT_FALSE(Sample->Coordinates.IsConnected()); }
	}
	TArray<FString> Later;
	// The second call has to return the very same object with no warnings, which shows that the
	// master is found again and not made anew.
	EXPECT_EQ(TeskuAssembly::AtlasParentMaterial(Later), Parent);
	EXPECT_TRUE(Later.IsEmpty());
}

TEST_F(FAssemblyPrepareTest, AtlasParentWarningsAndFailures)
{
	// A configured parent that does not load: warned, the plug-in's own is used.
	GetMutableDefault<UTeskuProjectSettings>()->AtlasParentMaterial = FSoftObjectPath(TEXT("/Game/Missing/M_Gone.M_Gone"));
	// Refusing saves under the plug-in's content brings out the second warning. The master is
	// still created in memory and returned, so a failed save does not stop a preparation.
	UE::Testing::SetSavesRefusedUnder(TEXT("/Tesku/"), true);
	TArray<FString> Warnings;
	UMaterialInterface* Parent = TeskuAssembly::AtlasParentMaterial(Warnings);
	ASSERT_NE(Parent, nullptr);
	EXPECT_EQ(Utf8(Parent->GetName()), "M_Tesku_Base_Atlas");
	ASSERT_FALSE(Warnings.IsEmpty());
	EXPECT_EQ(Utf8(Warnings[0]),
		"The atlas parent material in Project Settings > Tesku > Materials (/Game/Missing/M_Gone.M_Gone) does not load: Tesku's own is used.");
	EXPECT_TRUE(Warnings.Contains(TEXT("M_Tesku_Base_Atlas was created but could not be saved to the plugin content.")));
	UE::Testing::SetSavesRefusedUnder(TEXT("/Tesku/"), false);

	// A configured parent that loads is the answer.
	UMaterial* Own = NewBaseMaterial(TEXT("/Game/Materials/M_ProjectAtlas"));
	ASSERT_TRUE(Save(Own));
	GetMutableDefault<UTeskuProjectSettings>()->AtlasParentMaterial = FSoftObjectPath(Own);
	TArray<FString> None;
	// With a configured parent that loads, the same object comes back and the plug-in's own master
	// plays no part, hence no warnings.
	EXPECT_EQ(TeskuAssembly::AtlasParentMaterial(None), Own);
	EXPECT_TRUE(None.IsEmpty());
}

TEST_F(FAssemblyPrepareTest, SomethingElseAtTheAtlasMasterNameFailsThePreparationAfterTheChannels)
{
	BuildStool();
	// A texture takes the package and object name the atlas master would have, so the master can
	// be neither loaded as a material nor created there. The failure comes late in the
	// preparation, after the meshes have been given their atlas channel.
	UTexture2D* Squatter = NewTexture(TEXT("/Tesku/Materials/M_Tesku_Base_Atlas"), 1, 1);
	ASSERT_NE(Squatter, nullptr);
	const auto Result = PrepareStool(2048, true);
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Code), "prepare_failed");
	// Both halves of the message are checked, the general one and the reason passed up from making
	// the master, so the cause has to survive on its way out.
	EXPECT_NE(Utf8(Result.GetError().Message).find("Could not create the asset's shared material: "), std::string::npos);
	EXPECT_NE(Utf8(Result.GetError().Message).find("Could not create M_Tesku_Base_Atlas."), std::string::npos);
	EXPECT_EQ(UvChannels(SeatMesh), 3) << "the atlas channel stays for the undo to take back";
	EXPECT_EQ(Seat->GetStaticMeshComponent()->GetMaterial(0), Wood);
	// Only the channel counts are recorded: not prepared, no statistics.
	const TSharedPtr<FJsonObject> Record = TeskuAssembly::Load(Root);
	ASSERT_TRUE(Record.IsValid());
	EXPECT_TRUE(Record->HasField(TEXT("uv_before")));
	EXPECT_FALSE(Record->HasField(TEXT("stats")));
	const TSharedRef<FJsonObject> State = TeskuAssembly::StateJson(*TeskuAssembly::CollectParts(Root));
	EXPECT_FALSE(State->GetBoolField(TEXT("prepared")));
	// EJson::None accepts a value of any type, which allows the explicit null to be fetched. The
	// field has to be present and null, not left out.
	EXPECT_TRUE(State->GetField<EJson::None>(TEXT("last_prep"))->IsNull());
}

TEST(FAssemblyBakeTest, TintedTexelsFlatColoursAndMissingMaterials)
{
	FTeskuColourSample Texture;
	Texture.Width = 2;
	Texture.Height = 1;
	Texture.Pixels = {FColor(200, 100, 50, 255), FColor(10, 20, 30, 255)};
	// Tinting happens in linear light. Green 100 is about 0.127 linear, half of that is 0.064, and
	// back in sRGB it is about 71; halving the byte would give 50. Red has a tint of 1 and stays
	// 200.
	Texture.Tint = FLinearColor(1.0f, 0.5f, 0.5f, 1.0f);
	FTeskuColourSample Flat;
	Flat.FlatColour = FColor(1, 2, 3, 255);
	FTeskuColourSample ZeroSide = Flat;
	// The sample has a pixel but no width, so wrapping a coordinate to the width would divide by
	// zero. The pixel differs from the flat colour, so the result shows which of the two was used.
	ZeroSide.Pixels = {FColor(9, 9, 9, 255)};
	ZeroSide.Width = 0;
	ZeroSide.Height = 1;

	constexpr int32 Size = 8;
	// One triangle over the whole atlas; source coordinates all in the left texel.
	const FVector2f Atlas[3] = {FVector2f(0, 0), FVector2f(2, 0), FVector2f(0, 2)};
	// The atlas triangle's slanted edge runs along x + y = 2 and meets the unit square only at (1,
	// 1), so the square is covered. The three source corners are equal, so interpolation gives 0.1
	// everywhere, and 0.1 x 2 texels = 0.2 falls in texel 0, the left one.
	const FVector2f Left[3] = {FVector2f(0.1f, 0.5f), FVector2f(0.1f, 0.5f), FVector2f(0.1f, 0.5f)};
	struct FCase
	{
		const FTeskuColourSample* Sample;
		int32 R, G, B;
		const char* What;
	};
	const FCase Cases[] = {
		{&Texture, 200, TestLinearToSrgb(TestSrgbToLinear(100) * 0.5), TestLinearToSrgb(TestSrgbToLinear(50) * 0.5), "tinted texel"},
		{&Flat, 1, 2, 3, "flat"},
		{&ZeroSide, 1, 2, 3, "a sample of no width bakes its flat colour"},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(153, 153, 153, 255), Size * Size);
		TArray<uint8> Coverage;
		// Pixels and coverage both hold Size x Size entries, row by row. Coverage starts at zero
		// so that a 1 can only come from the triangle being baked.
		Coverage.SetNumZeroed(Size * Size);
		TeskuAssembly::BakeTriangle(Pixels, Coverage, Size, Atlas, Left, *Case.Sample);
		EXPECT_EQ(Coverage[3 * Size + 3], 1) << Case.What;
		ExpectNear(Pixels[3 * Size + 3], Case.R, Case.G, Case.B, Case.What);
		EXPECT_EQ(Pixels[3 * Size + 3].A, 255) << Case.What;
	}

	// Coordinates repeat: 1.6 reads the right texel, -0.9 reads the right texel too.
	const TPair<float, FColor> Repeats[] = {{1.6f, FColor(10, 20, 30, 255)}, {-0.9f, FColor(200, 100, 50, 255)}, {-0.4f, FColor(10, 20, 30, 255)},
		{1.0f, FColor(200, 100, 50, 255)}};
	FTeskuColourSample Untinted = Texture;
	// A white tint leaves the colours unchanged, so the loop can ask for exact bytes instead of
	// values within one step.
	Untinted.Tint = FLinearColor::White;
	for (const auto& Repeat : Repeats)
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(153, 153, 153, 255), Size * Size);
		TArray<uint8> Coverage;
		Coverage.SetNumZeroed(Size * Size);
		const FVector2f Source[3] = {FVector2f(Repeat.Key, 0), FVector2f(Repeat.Key, 0), FVector2f(Repeat.Key, 0)};
		TeskuAssembly::BakeTriangle(Pixels, Coverage, Size, Atlas, Source, Untinted);
		// The fraction above the next lower whole number picks the texel. 1.6 becomes 0.6, times 2
		// is 1.2, the right texel; -0.9 becomes 0.1, the left; -0.4 becomes 0.6, the right; 1.0
		// becomes 0, the left. Cutting off the whole part toward zero would leave negative
		// coordinates negative.
		EXPECT_EQ(Pixels[Size + 1], Repeat.Value) << Repeat.Key;
	}
}

TEST(FAssemblyBakeTest, DegenerateAndNonFiniteTrianglesDrawNothing)
{
	constexpr int32 Size = 8;
	FTeskuColourSample Flat;
	Flat.FlatColour = FColor(255, 0, 0, 255);
	const FVector2f Zero[3] = {FVector2f(0, 0), FVector2f(0, 0), FVector2f(0, 0)};
	const float Nan = std::numeric_limits<float>::quiet_NaN();
	const float Inf = std::numeric_limits<float>::infinity();
	// The first triangle has its corners on one line and so no area. The other two have a NaN and
	// an infinite corner, which must be turned away before they become pixel numbers, because
	// converting such a float to an integer is undefined in C++.
	const FVector2f Cases[][3] = {
		{FVector2f(0.1f, 0.1f), FVector2f(0.5f, 0.5f), FVector2f(0.9f, 0.9f)},
		{FVector2f(0.1f, 0.1f), FVector2f(Nan, 0.5f), FVector2f(0.9f, 0.1f)},
		{FVector2f(0.1f, 0.1f), FVector2f(Inf, 0.5f), FVector2f(0.9f, 0.1f)},
	};
	for (const auto& Atlas : Cases)
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(153, 153, 153, 255), Size * Size);
		TArray<uint8> Coverage;
		Coverage.SetNumZeroed(Size * Size);
		TeskuAssembly::BakeTriangle(Pixels, Coverage, Size, Atlas, Zero, Flat);
		EXPECT_EQ(Coverage.IndexOfByKey(1), INDEX_NONE);
	}
	// A triangle far outside the atlas is clamped to its edge, never written past it.
	TArray<FColor> Pixels;
	Pixels.Init(FColor(153, 153, 153, 255), Size * Size);
	TArray<uint8> Coverage;
	Coverage.SetNumZeroed(Size * Size);
	// Scaled by the atlas size of 8 these corners reach 8e9, beyond the int32 limit of about
	// 2.1e9, so the bounds have to be clamped while they are still floating point.
	const FVector2f Huge[3] = {FVector2f(-1e9f, -1e9f), FVector2f(1e9f, -1e9f), FVector2f(0, 1e9f)};
	TeskuAssembly::BakeTriangle(Pixels, Coverage, Size, Huge, Zero, Flat);
	EXPECT_EQ(Pixels.Num(), Size * Size);
}

TEST(FAssemblyBakeTest, ColourGrowsEightPixelsBeyondAnIslandAndNoFurther)
{
	constexpr int32 Size = 32;
	TArray<FColor> Pixels;
	Pixels.Init(FColor(153, 153, 153, 255), Size * Size);
	TArray<uint8> Coverage;
	Coverage.SetNumZeroed(Size * Size);
	// Pixel (4, 4) alone is the island.
	Pixels[4 * Size + 4] = FColor(0, 0, 255, 255);
	Coverage[4 * Size + 4] = 1;
	// Growing the colour outward keeps texture filtering and smaller mips from mixing the grey
	// background into an island's edges. The last argument is the number of one-pixel steps.
	TeskuAssembly::DilateAtlas(Pixels, Coverage, Size, 8);
	auto At = [&Pixels](int32 X, int32 Y) { return Pixels[Y * Size + X]; };
	const FColor Blue(0, 0, 255, 255);
	const FColor Grey(153, 153, 153, 255);
	// Distance is counted in steps across and down, so the colour spreads as a diamond. (12, 4) is
	// 8 steps away and is reached, (13, 4) is 9 and is not. In the same way (8, 8) is 4 + 4 = 8
	// steps and (9, 8) is 5 + 4 = 9.
	EXPECT_EQ(At(12, 4), Blue);
	EXPECT_EQ(At(13, 4), Grey);
	EXPECT_EQ(At(0, 4), Blue);
	EXPECT_EQ(At(8, 8), Blue) << "four across and four down";
	EXPECT_EQ(At(9, 8), Grey);
	EXPECT_EQ(At(4, 12), Blue);
	EXPECT_EQ(At(4, 13), Grey);
	// Pixel (4, 13) is nine steps away, so its coverage has to stay clear along with its colour.
	EXPECT_EQ(Coverage[13 * Size + 4], 0);
}

TEST_F(FAssemblyPrepareTest, ColourSamplesReadTextureTintAndFlatColours)
{
	UMaterial* Parent = NewBaseMaterial(TEXT("/Game/Materials/M_Painted"));
	UMaterialInstanceConstant* Painted = NewInstance(TEXT("/Game/Materials/MI_Painted"), Parent);
	UTexture2D* Red = NewTexture(TEXT("/Game/Textures/T_Red"), 4, 2, FColor(200, 100, 50, 255));
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Painted, TEXT("BaseColor"), Red);
	UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Painted, TEXT("BaseColorTint"), FLinearColor(1.0f, 0.5f, 0.5f, 1.0f));
	const FTeskuColourSample Textured = TeskuAssembly::ColourSampleOf(Painted);
	EXPECT_EQ(Textured.Width, 4);
	EXPECT_EQ(Textured.Height, 2);
	ASSERT_EQ(Textured.Pixels.Num(), 8);
	EXPECT_EQ(Textured.Pixels[0], FColor(200, 100, 50, 255));
	EXPECT_NEAR(Textured.Tint.G, 0.5f, 1e-6f);

	UMaterialInstanceConstant* Tinted = NewInstance(TEXT("/Game/Materials/MI_Tinted"), NewMaterial(TEXT("/Game/Materials/MI_Plain")));
	UMaterial* Plain = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Materials/M_Plain")), TEXT("M_Plain"), RF_Public | RF_Standalone);
	// The new parent material has no expressions and so no base colour texture to find, which
	// leaves the instance's tint as the only colour. It is linear and becomes sRGB bytes: 0.2, 0.4
	// and 0.6 give 124, 170 and 203.
	Tinted->SetParentEditorOnly(Plain);
	UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Tinted, TEXT("BaseColorTint"), FLinearColor(0.2f, 0.4f, 0.6f, 1.0f));
	const FTeskuColourSample FlatTint = TeskuAssembly::ColourSampleOf(Tinted);
	EXPECT_TRUE(FlatTint.Pixels.IsEmpty());
	ExpectNear(FlatTint.FlatColour, TestLinearToSrgb(0.2), TestLinearToSrgb(0.4), TestLinearToSrgb(0.6), "tint as flat colour");

	// The sample holds the colours the texture's mip gives as an sRGB image, whether its source is stored as sRGB or linear.
	for (const bool bSrgb : {true, false})
	{
		UMaterialInstanceConstant* Instance = NewInstance(bSrgb ? TEXT("/Game/Materials/MI_Srgb") : TEXT("/Game/Materials/MI_Linear"), Parent);
		// Width and height differ so that swapping them would show, and the alpha of 200 is part
		// of the comparison below. With bSrgb false the same bytes mean other colours, so a sample
		// that copied the stored bytes without converting them would not match.
		UTexture2D* Texture = NewTexture(bSrgb ? TEXT("/Game/Textures/T_Srgb") : TEXT("/Game/Textures/T_Linear"), 3, 2, FColor(90, 140, 30, 200), bSrgb);
		UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Instance, TEXT("BaseColor"), Texture);
		FImage Expected;
		ASSERT_TRUE(Texture->Source.GetMipImage(Expected, 0));
		Expected.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
		const TArrayView<const FColor> ExpectedTexels = static_cast<const FImage&>(Expected).AsBGRA8();
		const FTeskuColourSample Sample = TeskuAssembly::ColourSampleOf(Instance);
		EXPECT_EQ(Sample.Width, 3) << bSrgb;
		EXPECT_EQ(Sample.Height, 2) << bSrgb;
		EXPECT_EQ(Sample.Pixels, TArray<FColor>(ExpectedTexels.GetData(), ExpectedTexels.Num())) << bSrgb;
	}

	const FTeskuColourSample Nothing = TeskuAssembly::ColourSampleOf(nullptr);
	// A null material is valid input and gives a light grey of 0.8 linear, which is 231 in each
	// channel, and not the 153 of the atlas background.
	ExpectNear(Nothing.FlatColour, TestLinearToSrgb(0.8), TestLinearToSrgb(0.8), TestLinearToSrgb(0.8), "no material");
}

TEST_F(FAssemblyPrepareTest, BakedPartsShowTheirMaterialsColoursInTheAtlas)
{
	BuildStool();
	UMaterial* Parent = NewBaseMaterial(TEXT("/Game/Materials/M_Painted"));
	UMaterialInstanceConstant* Painted = NewInstance(TEXT("/Game/Materials/MI_Painted"), Parent);
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Painted, TEXT("BaseColor"), NewTexture(TEXT("/Game/Textures/T_Green"), 2, 2, FColor(0, 200, 0, 255)));
	// The paint is set on the seat's component while the mesh keeps its wood, so the bake has to
	// read the material the part shows and not the one in the mesh asset.
	Seat->GetStaticMeshComponent()->SetMaterial(0, Painted);
	const auto Result = PrepareStool(2048, true);
	ASSERT_TRUE(Result.HasValue());
	const TArray<FColor> Texels = TexelsOf(TeskuAssembly::AtlasTextureOf(*TeskuAssembly::CollectParts(Root)));
	ASSERT_EQ(Texels.Num(), 2048 * 2048);
	// The seat's atlas coordinates land on green texels; the legs (no base-colour texture) on their flat colour.
	const TArray<FVector2f> SeatAtlas = Channel(SeatMesh, 2);
	// The mean of the three corners lies inside the triangle, away from its edges, so the texel
	// there was baked and not merely reached by colour growing from an island. A centre of (0.25,
	// 0.5) would be column 512 of row 1024, index 1024 x 2048 + 512 = 2097664.
	const FVector2f Centre = (SeatAtlas[0] + SeatAtlas[1] + SeatAtlas[2]) / 3.0f;
	const FColor SeatTexel = Texels[int32(Centre.Y * 2048) * 2048 + int32(Centre.X * 2048)];
	EXPECT_EQ(SeatTexel, FColor(0, 200, 0, 255));
	const TArray<FVector2f> LegAtlas = Channel(LegMesh, 2);
	const FVector2f LegCentre = (LegAtlas[0] + LegAtlas[1] + LegAtlas[2]) / 3.0f;
	const FColor LegTexel = Texels[int32(LegCentre.Y * 2048) * 2048 + int32(LegCentre.X * 2048)];
	// Not grey shows that the leg was baked at all, and not green that it did not pick up the
	// seat's paint.
	EXPECT_NE(LegTexel, FColor(153, 153, 153, 255));
	EXPECT_NE(LegTexel, FColor(0, 200, 0, 255));
}

namespace
{
	/** The prepare_assembly job on the stool's root, run to its end. */
	TSharedRef<FTeskuJob> RunPrepareJob(AActor* Root, int32 Size, bool bBake)
	{
		const TWeakObjectPtr<AActor> Weak(Root);
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("prepare_assembly"), MakeShared<FJsonObject>(),
			FName(TeskuTexture::RetextureBusyKey()), FString(), TEXT("Preparing..."),
			[Weak, Size, bBake](FTeskuJobContext& Context) { return TeskuTexture::RunPrepareAssemblyJob(Weak, Size, bBake, Context); });
		// GoogleTest's ASSERT macros return without a value, so a function that returns the job
		// has to use EXPECT.
		EXPECT_TRUE(Started.HasValue());
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job] { return Job->GetStatus() >= ETeskuJobStatus::Succeeded; }, 300.0));
		// The busy key is freed a little after the job reaches its final status. Waiting for that
		// lets a test start another job under the same key, or read the results, straight after
		// this returns.
		EXPECT_TRUE(UE::Testing::PumpUntil([] { return !FTeskuJobManager::Get().IsBusy(FName(TeskuTexture::RetextureBusyKey())); }, 60.0));
		return Job;
	}

	// Adds what is needed to hold the job against a direct PrepareStool: a hook that runs before
	// the job's work, and Outcome, which turns the result into lines that can be compared.
	class FAssemblyPrepareJobTest : public FAssemblyPrepareTest
	{
	protected:
		void TearDown() override
		{
			// Hooks set by the tests may hold references to their local variables, so the hook
			// must not be left in place once the test body has ended.
			TeskuTexture::SetBeforePrepareWorkForTesting(nullptr);
			FAssemblyPrepareTest::TearDown();
		}

		/** The atlas channel of both meshes and the atlas's texels after a preparation. */
		TArray<FString> Outcome()
		{
			TArray<FString> Lines;
			for (const UStaticMesh* Mesh : {SeatMesh, LegMesh})
			{
				// A mesh without an atlas channel was not part of the asset, as the seat's mesh is
				// not when the seat shows a leg, and asking for its channel 2 would be out of
				// range.
				if (UvChannels(Mesh) <= 2) { continue; }
				// Nine significant digits are enough to tell any two floats apart, so equal text
				// means equal coordinates.
				for (const FVector2f& Uv : Channel(Mesh, 2)) { Lines.Add(FString::Printf(TEXT("%s %.9g %.9g"), *Mesh->GetName(), Uv.X, Uv.Y)); }
			}
			uint32 Hash = 0;
			// A 2048 atlas has 4194304 texels, so they are folded into one number to keep a
			// failing comparison readable. Multiplying before adding makes the order of the texels
			// count, and the unsigned arithmetic wraps by definition.
			for (const FColor& Texel : TexelsOf(TeskuAssembly::AtlasTextureOf(*TeskuAssembly::CollectParts(Root)))) { Hash = Hash * 31u + Texel.DWColor(); }
			Lines.Add(FString::Printf(TEXT("atlas %u"), Hash));
			return Lines;
		}

		/** Gives the mesh the shape with every position scaled, committed and built. */
		static void Reshape(UStaticMesh* Mesh, const FMeshDescription& Shape, float Scale)
		{
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			*Description = Shape;
			// The position attributes are fetched only after the new shape has been assigned,
			// since a reference taken earlier would point into data that the assignment replaces.
			const TVertexAttributesRef<FVector3f> Positions = FStaticMeshAttributes(*Description).GetVertexPositions();
			for (const FVertexID Vertex : Description->Vertices().GetElementIDs()) { Positions[Vertex] = Positions[Vertex] * Scale; }
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
		}

		/** Gives the leg the shape as it is (free slots and all), committed and built. */
		void UseLegShape(const FMeshDescription& Shape)
		{
			*LegMesh->GetMeshDescription(0) = Shape;
			// Callers with a shape that has free slots check NeedsCompact afterwards, because
			// their test means something only if the slots are still there after the commit and
			// build.
			LegMesh->CommitMeshDescription(0);
			LegMesh->Build(true);
		}
	};
}

TEST_F(FAssemblyPrepareJobTest, ACancelWhileTheJobUnwrapsChangesNothing)
{
	BuildStool();
	const FString UndoBefore = LastUndoTitle();
	// The cancel is sent from the hook, just before the work begins, so the job meets it at the
	// same point on each run and the test does not depend on timing.
	TeskuTexture::SetBeforePrepareWorkForTesting([](FTeskuJobContext& Context) { EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Context.Job().Id).HasValue()); });
	const TSharedRef<FTeskuJob> Job = RunPrepareJob(Root, 2048, true);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Utf8(Job->GetError().Code), "cancelled");
	EXPECT_EQ(Utf8(LastUndoTitle()), Utf8(UndoBefore)) << "no undo step";
	EXPECT_EQ(UvChannels(SeatMesh), 1);
	EXPECT_EQ(UvChannels(LegMesh), 1);
	for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { EXPECT_EQ(Part->GetStaticMeshComponent()->GetMaterial(0), Wood); }
	EXPECT_FALSE(ReadAssemblies()->HasField(Root->GetPathName()));
	// Together with the unchanged undo title this shows that the cancelled job left neither an
	// edit nor a new atlas behind.
	EXPECT_EQ(TeskuAssembly::AtlasTextureOf(*TeskuAssembly::CollectParts(Root)), nullptr);
}

TEST_F(FAssemblyPrepareJobTest, TheJobMakesWhatTheGameThreadMadeAndAnAssetChangedMeanwhileIsPreparedAsItIsThen)
{
	BuildStool();
	UMaterialInstanceConstant* Painted = NewInstance(TEXT("/Game/Materials/MI_Painted"), NewBaseMaterial(TEXT("/Game/Materials/M_Painted")));
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Painted, TEXT("BaseColor"), NewTexture(TEXT("/Game/Textures/T_Green"), 2, 2, FColor(0, 200, 0, 255)));
	// A copy, not a pointer, because Reshape overwrites the mesh's own description and the
	// original is needed to scale from and to restore.
	const FMeshDescription SeatShape = *SeatMesh->GetMeshDescription(0);
	struct FCase
	{
		const char* Name;
		/** Made on the game thread while the job works, and before the reference preparation. */
		TFunction<void()> Change;
	};
	const FCase Cases[] = {
		{"nothing changes", [] {}},
		{"the seat is painted", [this, Painted] { Seat->GetStaticMeshComponent()->SetMaterial(0, Painted); }},
		{"the seat shows a leg", [this] { Seat->GetStaticMeshComponent()->SetStaticMesh(LegMesh); }},
		{"the seat's mesh is reshaped", [this, &SeatShape] { Reshape(SeatMesh, SeatShape, 1.5f); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The changes are made outside any transaction, so undoing the preparation does not take
		// them back. The mesh, the material and the shape are therefore put back by hand after
		// each undo.
		auto Restore = [this, &SeatShape] {
			Seat->GetStaticMeshComponent()->SetStaticMesh(SeatMesh);
			Seat->GetStaticMeshComponent()->SetMaterial(0, Wood);
			Reshape(SeatMesh, SeatShape, 1.0f);
		};
		Case.Change();
		// The reference is made with the change already in place, then undone and restored, so
		// that the job starts from the untouched stool and meets the change only while it is
		// running.
		ASSERT_TRUE(PrepareStool(2048, true).HasValue());
		const TArray<FString> Reference = Outcome();
		GEditor->UndoTransaction();
		Restore();

		// Components and meshes may only be changed on the game thread, so the hook, which runs on
		// the job's side, passes the change over and has its result in hand before the work goes
		// on. The reference to Case stays valid because RunPrepareJob does not return until the
		// job has ended.
		TeskuTexture::SetBeforePrepareWorkForTesting([&Case](FTeskuJobContext& Context)
			{ EXPECT_TRUE(Context.OnMainVoid([&Case]() -> TValueOrError<void, FTeskuError> { Case.Change(); return MakeValue(); }).HasValue()); });
		const TSharedRef<FTeskuJob> Job = RunPrepareJob(Root, 2048, true);
		TeskuTexture::SetBeforePrepareWorkForTesting(nullptr);
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		// Equality means that work based on the earlier state was not applied: the result has to
		// match the asset as it stood after the change.
		EXPECT_EQ(Outcome(), Reference);
		EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Prepare Stool Asset");
		GEditor->UndoTransaction();
		Restore();
	}
}

TEST_F(FAssemblyPrepareJobTest, TheRecordIsOnDiskBeforeTheChangeIsToldAndAnUnwritableOneWarnsAsTheGameThreadsPreparationDoes)
{
	BuildStool();
	struct FNotice
	{
		bool bOnGameThread = false;
		bool bRecordOnDisk = false;
	};
	TArray<FNotice> Notices;
	const FDelegateHandle Handle = FTeskuTextureState::Get().OnChanged.AddLambda([this, &Notices]
		{
			const TSharedPtr<FJsonObject> OnDisk = ReadAssemblies();
			const TSharedPtr<FJsonObject>* Record = nullptr;
			// The stats field is the one to look for, because a record holding only the earlier
			// channel counts can exist before the preparation is finished.
			const bool bOnDisk = OnDisk->TryGetObjectField(Root->GetPathName(), Record) && Record && (*Record)->HasField(TEXT("stats"));
			Notices.Add({IsInGameThread(), bOnDisk});
		});
	// The delegate belongs to a singleton that outlives the test, while the lambda refers to the
	// local Notices, so it has to be removed on each way out, failed assertions included.
	ON_SCOPE_EXIT { FTeskuTextureState::Get().OnChanged.Remove(Handle); };

	const TSharedRef<FTeskuJob> Job = RunPrepareJob(Root, 2048, true);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	// Exactly one notice: the listener hears of the preparation as a whole and not of its separate
	// steps.
	ASSERT_EQ(Notices.Num(), 1);
	EXPECT_TRUE(Notices[0].bOnGameThread);
	EXPECT_TRUE(Notices[0].bRecordOnDisk) << "told of the change only once its record is written";
	const TSharedPtr<FJsonObject> OnDisk = ReadAssemblies();
	const TSharedPtr<FJsonObject>* Written = nullptr;
	ASSERT_TRUE(OnDisk->TryGetObjectField(Root->GetPathName(), Written) && Written);
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Utf8((*Written)->GetStringField(TEXT("material"))), Utf8(Result->GetStringField(TEXT("material"))));
	// The same path goes by two names: atlas_texture in the record on disk and atlas_image in the
	// job's result.
	EXPECT_EQ(Utf8((*Written)->GetStringField(TEXT("atlas_texture"))), Utf8(Result->GetStringField(TEXT("atlas_image"))));
	EXPECT_EQ((*Written)->GetObjectField(TEXT("uv_before"))->GetNumberField(SeatMesh->GetPathName()), 1);
	EXPECT_EQ((*Written)->GetObjectField(TEXT("stats"))->GetNumberField(TEXT("baked_triangles")), 24);
	EXPECT_EQ(Result->GetArrayField(TEXT("warnings")).Num(), 0);
	GEditor->UndoTransaction();

	// A folder where the file goes: no write can replace it.
	const FString RecordPath = TeskuTexture::SavedFilePath(TeskuAssembly::RecordFileName);
	IFileManager::Get().Delete(*RecordPath);
	// The folder inside keeps the blocking folder from being empty, so it cannot be cleared away
	// as an empty directory. Both go at the end of the test, or the record's path would stay
	// blocked.
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*(RecordPath / TEXT("blocked")), true));
	ON_SCOPE_EXIT { IFileManager::Get().DeleteDirectory(*RecordPath, false, true); };
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Here = PrepareStool(2048, true);
	ASSERT_TRUE(Here.HasValue());
	TArray<FString> Expected;
	for (const TSharedPtr<FJsonValue>& Warning : Here.GetValue()->GetArrayField(TEXT("warnings"))) { Expected.Add(Warning->AsString()); }
	// A record that cannot be written costs a warning and not the preparation. The list from this
	// direct run is then what the job's warnings are measured against.
	EXPECT_EQ(Utf8(FString::Join(Expected, TEXT("|"))), "Could not save assemblies.json.");
	GEditor->UndoTransaction();

	Notices.Empty();
	const TSharedRef<FTeskuJob> Blocked = RunPrepareJob(Root, 2048, true);
	ASSERT_EQ(Blocked->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Blocked->GetError().Message);
	TArray<FString> Warned;
	for (const TSharedPtr<FJsonValue>& Warning : Blocked->GetResult()->GetArrayField(TEXT("warnings"))) { Warned.Add(Warning->AsString()); }
	EXPECT_EQ(Warned, Expected);
	// The listeners are still told once, since the meshes and materials did change even though the
	// record could not be saved.
	EXPECT_EQ(Notices.Num(), 1);
	EXPECT_FALSE(TeskuAssembly::Load(TWeakObjectPtr<AActor>(Root)).IsValid()) << "a record that could not be written is not read back";
}

TEST_F(FAssemblyPrepareJobTest, AMeshWithFreeSlotsGetsWhatItsCompactedCopyGets)
{
	BuildStool();
	// The leg's first face goes, so every later vertex instance sits after a free slot.
	FMeshDescription Holed = *LegMesh->GetMeshDescription(0);
	TArray<FVertexInstanceID> Orphans;
	// Deleting the polygon only lists the vertex instances it leaves unused; they are deleted one
	// by one below, and that opens the free slots at the start of the ID range.
	Holed.DeletePolygon(*Holed.Polygons().GetElementIDs().begin(), nullptr, &Orphans, nullptr);
	for (const FVertexInstanceID Instance : Orphans) { Holed.DeleteVertexInstance(Instance); }
	ASSERT_FALSE(Orphans.IsEmpty());
	ASSERT_TRUE(Holed.NeedsCompact());
	FMeshDescription Compacted = Holed;
	FElementIDRemappings Remappings;
	// Compacting renumbers the elements without gaps but keeps their order, so Outcome lists both
	// meshes' coordinates in the same sequence. The remappings are required by the call and not
	// used further.
	Compacted.Compact(Remappings);

	UseLegShape(Compacted);
	ASSERT_TRUE(PrepareStool(2048, true).HasValue());
	const TArray<FString> Reference = Outcome();
	GEditor->UndoTransaction();
	for (const bool bJob : {false, true})
	{
		SCOPED_TRACE(bJob ? "the job" : "on the game thread");
		UseLegShape(Holed);
		ASSERT_TRUE(LegMesh->GetMeshDescription(0)->NeedsCompact());
		if (bJob)
		{
			const TSharedRef<FTeskuJob> Job = RunPrepareJob(Root, 2048, true);
			ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		}
		else
		{
			ASSERT_TRUE(PrepareStool(2048, true).HasValue());
		}
		// With free slots an instance's ID is no longer its position in the list. Code that mixed
		// up the two would shift the coordinates after the gap, and they would no longer match
		// those of the compacted copy.
		EXPECT_EQ(Outcome(), Reference);
		GEditor->UndoTransaction();
	}
}

TEST_F(FAssemblyPrepareJobTest, TheJobBakesALargeTextureCopiedInStepsAsTheGameThreadBakesIt)
{
	BuildStool();
	struct FCase
	{
		const char* Name;
		int32 Width;
		int32 Height;
	};
	// Texels taken at once, two whole steps' worth, and steps with a part left over.
	const FCase Cases[] = {{"small", 512, 512}, {"whole steps", 2048, 2048}, {"a partial step", 2048, 1100}};
	UMaterial* Base = NewBaseMaterial(TEXT("/Game/Materials/M_Ramp"));
	// Source coordinates spread over the whole texture, so every part of it reaches the atlas.
	for (UStaticMesh* Mesh : {SeatMesh, LegMesh})
	{
		FMeshDescription* Description = Mesh->GetMeshDescription(0);
		const TVertexInstanceAttributesRef<FVector2f> Uvs = FStaticMeshAttributes(*Description).GetVertexInstanceUVs();
		int32 Index = 0;
		for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
		{
			// The bake reads the material through channel 0. Taking fractions of multiples of 0.37
			// and 0.61 scatters the corners the same way on each run: the first four are (0, 0),
			// (0.37, 0.61), (0.74, 0.22) and (0.11, 0.83), so the triangles stretch across the
			// texture.
			Uvs.Set(Instance, 0, FVector2f(FMath::Frac(Index * 0.37f), FMath::Frac(Index * 0.61f)));
			++Index;
		}
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
	}
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Ramps over the whole width and height, so texels taken from the wrong place or order show in the atlas.
		UTexture2D* Texture = NewTexture(*FString::Printf(TEXT("/Game/Textures/T_Ramp%d"), Case.Height), Case.Width, Case.Height);
		uint8* Texels = Texture->Source.LockMip(0);
		for (int32 Texel = 0; Texel < Case.Width * Case.Height; ++Texel)
		{
			// In the 2048 x 2048 case texel 5000 is column 904 of row 2. Its red is 904 x 256 /
			// 2048 = 113, its green 0 and its blue (904 x 31 + 2 x 17) & 255 = 154. Red changes
			// only every eight columns there, while blue jumps by 31 from one column to the next,
			// so even a shift by one texel shows.
			const int32 X = Texel % Case.Width;
			const int32 Y = Texel / Case.Width;
			reinterpret_cast<FColor*>(Texels)[Texel] = FColor(uint8(X * 256 / Case.Width), uint8(Y * 256 / Case.Height), uint8((X * 31 + Y * 17) & 0xFF), 255);
		}
		Texture->Source.UnlockMip(0);
		// The names carry the height because two of the cases share the width 2048 and would
		// otherwise collide.
		UMaterialInstanceConstant* Ramp = NewInstance(*FString::Printf(TEXT("/Game/Materials/MI_Ramp%d"), Case.Height), Base);
		UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Ramp, TEXT("BaseColor"), Texture);
		for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { Part->GetStaticMeshComponent()->SetMaterial(0, Ramp); }

		ASSERT_TRUE(PrepareStool(2048, true).HasValue());
		const TArray<FString> Reference = Outcome();
		GEditor->UndoTransaction();
		const TSharedRef<FTeskuJob> Job = RunPrepareJob(Root, 2048, true);
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		EXPECT_EQ(Outcome(), Reference);
		GEditor->UndoTransaction();
		// The ramp was set outside the undo step, so undoing the preparation leaves it on the
		// parts and the wood is put back by hand.
		for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { Part->GetStaticMeshComponent()->SetMaterial(0, Wood); }
	}
}

TEST_F(FAssemblyPrepareJobTest, AJobStartedWhileTheMeshesBuildPreparesThemAsBuilt)
{
	BuildStool();
	ASSERT_TRUE(PrepareStool(2048, true).HasValue());
	const TArray<FString> Reference = Outcome();
	GEditor->UndoTransaction();
	IConsoleVariable* OnWorkers = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation"));
	ASSERT_NE(OnWorkers, nullptr);
	OnWorkers->Set(1);
	UStaticMesh::BatchBuild({SeatMesh, LegMesh}, true);
	// The test only means something if the build is still running when the job starts, so this is
	// asserted before going on.
	ASSERT_TRUE(SeatMesh->IsCompiling());
	const TSharedRef<FTeskuJob> Job = RunPrepareJob(Root, 2048, true);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	// The rebuild changes nothing in the source geometry, so a job that waits for it has to arrive
	// at the same coordinates and texels as the preparation made with finished meshes.
	EXPECT_EQ(Outcome(), Reference);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Prepare Stool Asset");
}

TEST_F(FAssemblyPrepareTest, TheWrittenMeshesBuildTogetherOnWorkersAndShowTheAtlasChannelOnceBuilt)
{
	BuildStool();
	IConsoleVariable* OnWorkers = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation"));
	ASSERT_NE(OnWorkers, nullptr);
	for (const bool bWorkers : {true, false})
	{
		SCOPED_TRACE(bWorkers ? "builds on workers" : "builds on workers off");
		OnWorkers->Set(bWorkers ? 1 : 0);
		ASSERT_TRUE(PrepareStool(2048, false).HasValue());
		// Whether the meshes are compiling has to be asked before their render data is touched,
		// because GetRenderData waits for the build to end, which is also why the seat is no
		// longer compiling at the end of the loop.
		EXPECT_EQ(SeatMesh->IsCompiling(), bWorkers) << "a mesh this small builds on a worker only as one of the batch";
		EXPECT_EQ(LegMesh->IsCompiling(), bWorkers);
		EXPECT_EQ(SeatMesh->GetRenderData()->LODResources[0].TexCoords.Num(), 3) << "a reader waits for the build";
		EXPECT_EQ(LegMesh->GetRenderData()->LODResources[0].TexCoords.Num(), 3);
		EXPECT_FALSE(SeatMesh->IsCompiling());
	}
	// The loop ends with worker builds switched off. The console variable is shared by the whole
	// process, so it is switched on again for what runs next.
	OnWorkers->Set(1);
}
