/*
 * Runs editor commands through the command registry against a fake online service and builds the
 * level content those commands work on. SetUp adds the undo hook, the commands and the service to
 * the base fixture, and TearDown checks that no request arrived before taking them down. A test
 * makes meshes, records, profiles and actors with the factory helpers, calls Run, then reads the
 * envelope with ResultOf on success or with CodeOf and MessageOf on failure. The registry, the
 * config overrides and the settings default object outlive a single test, so what SetUp changes
 * there has to be put back.
 */
#include "RecipeCommandsTest.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuRecipeCommands.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "EditorAssetSubsystem.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "FakeService.h"
#include "Fracture/TeskuFracture.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Dom/JsonValue.h"
#include "Misc/PackageName.h"
#include "PhysicsEngine/BodySetup.h"
#include "ScopedTransaction.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuConfig.h"
#include "StaticMeshTestMeshes.h"
#include "TeskuAssetUserData.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipesSettings.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

namespace
{
	// The editor's undo hook: one transaction around the command.
	FTeskuCommandResult RunInEditorTransaction(const FString& Title, FTeskuCommandRegistry::FWork Work)
	{
		// The transaction closes when this scope ends, after Work has returned, so the changes the
		// command records fall into one undo step.
		const FScopedTransaction Transaction(FText::FromString(Title));
		return Work();
	}

	// Names the object after the last part of its package, so "/Game/Meshes/SM_Box" holds SM_Box.
	// RF_Standalone keeps the asset alive without references, and RF_Transactional lets changes to
	// it be undone.
	template <class T>
	T* NewAsset(const FString& PackageName)
	{
		return NewObject<T>(CreatePackage(*PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	}
}

// The constructor also needs the complete FFakeService, because it has to be able to destroy
// Service if construction throws.
FRecipeCommandsTest::FRecipeCommandsTest() = default;
FRecipeCommandsTest::~FRecipeCommandsTest() = default;

void FRecipeCommandsTest::SetUp()
{
	// Comes first because the base fixture resets the command registry; commands registered before
	// this call would be lost.
	FRecipesEditorTest::SetUp();
	UE::Testing::RecreateDefaultObject(UTeskuRecipesSettings::StaticClass());
	FTeskuCommandRegistry::Get().SetUndoHook(&RunInEditorTransaction);
	TeskuRecipes::RegisterRecipeCommands();
	Service = std::make_unique<FFakeService>();
	// A failed start leaves SetUp here. Service is already assigned by then, so TearDown, which
	// still runs, can use it.
	ASSERT_NE(Service->Start(), 0);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), FString(Service->ApiRoot().c_str())}});
}

void FRecipeCommandsTest::TearDown()
{
	// The recipe commands work on the level and the project only.
	EXPECT_TRUE(Service->Requests().empty());
	// Stopped only after the request list has been checked above.
	Service->Stop();
	FTeskuConfig::ClearRuntimeOverrides();
	// Without this the next test's commands could still run through this file's transaction hook.
	FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
	UE::Testing::RecreateDefaultObject(UTeskuRecipesSettings::StaticClass());
	FRecipesEditorTest::TearDown();
}

TSharedPtr<FJsonObject> FRecipeCommandsTest::Json(const char* Utf8)
{
	// A parse error is recorded without stopping the test, so the caller goes on with whatever
	// Object holds.
	TSharedPtr<FJsonObject> Object;
	EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Utf8))), Object)) << Utf8;
	return Object;
}

FTeskuEnvelope FRecipeCommandsTest::Run(const TCHAR* Name, const char* Params, ETeskuScope Scope)
{
	return FTeskuCommandRegistry::Get().Execute(FName(Name), Json(Params), Scope, 10.0);
}

TSharedPtr<FJsonObject> FRecipeCommandsTest::ResultOf(const FTeskuEnvelope& Envelope)
{
	// This check doesn't end the test, so the function still has to return something usable. The
	// empty object spares callers a null check; a 200 reply without a "result" object gives the
	// same empty object, but records no failure.
	EXPECT_EQ(Envelope.StatusCode, 200) << Utf8(Envelope.ToString(false));
	const TSharedPtr<FJsonObject>* Result = nullptr;
	if (Envelope.StatusCode != 200 || !Envelope.Body->TryGetObjectField(TEXT("result"), Result)) { return MakeShared<FJsonObject>(); }
	return *Result;
}

FString FRecipeCommandsTest::CodeOf(const FTeskuEnvelope& Envelope)
{
	const TSharedPtr<FJsonObject>* Error = nullptr;
	// An envelope without an "error" object gives an empty string, so comparing the code with an
	// empty string also tells that the run did not fail with one.
	return Envelope.Body->TryGetObjectField(TEXT("error"), Error) ? (*Error)->GetStringField(TEXT("code")) : FString();
}

FString FRecipeCommandsTest::MessageOf(const FTeskuEnvelope& Envelope)
{
	const TSharedPtr<FJsonObject>* Error = nullptr;
	return Envelope.Body->TryGetObjectField(TEXT("error"), Error) ? (*Error)->GetStringField(TEXT("message")) : FString();
}

FString FRecipeCommandsTest::KeysOf(const TSharedPtr<FJsonObject>& Object)
{
	// A null object gives an empty string. For {"a":1,"b":2} the answer is "a, b", which lets a
	// test check names and order in one comparison.
	TArray<FString> Keys;
	if (Object.IsValid()) { Object->Values.GetKeys(Keys); }
	return FString::Join(Keys, TEXT(", "));
}

TArray<FString> FRecipeCommandsTest::StringsOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
{
	// A null object, a missing key and a value that is not an array all give an empty list, so a
	// test that expects entries should check the count.
	TArray<FString> Texts;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Object.IsValid() && Object->TryGetArrayField(Key, Values))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Values) { Texts.Add(Value->AsString()); }
	}
	return Texts;
}

TArray<TSharedPtr<FJsonObject>> FRecipeCommandsTest::ObjectsOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
{
	TArray<TSharedPtr<FJsonObject>> Objects;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Object.IsValid() && Object->TryGetArrayField(Key, Values))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Values) { Objects.Add(Value->AsObject()); }
	}
	return Objects;
}

UWorld* FRecipeCommandsTest::World()
{
	return GEditor->GetEditorWorldContext().World();
}

// Builds from a committed description, so the order matters: fill the description, add the slot,
// commit, then build. A size of 100 spans -50 to 50 on each axis, and the collision box, which
// takes full lengths and is left at its default centre, covers the same space.
UStaticMesh* FRecipeCommandsTest::NewBoxMesh(const FString& PackageName, const FVector3f& Size)
{
	UStaticMesh* Mesh = NewAsset<UStaticMesh>(PackageName);
	*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(Size * -0.5f, Size * 0.5f, TEXT("Body"));
	Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, FName(TEXT("Body")), FName(TEXT("Body"))));
	Mesh->CommitMeshDescription(0);
	Mesh->CreateBodySetup();
	Mesh->GetBodySetup()->AggGeom.BoxElems.Add(FKBoxElem(Size.X, Size.Y, Size.Z));
	Mesh->Build(true);
	return Mesh;
}

UTeskuAssetUserData* FRecipeCommandsTest::AddRecord(UStaticMesh* Mesh, const TCHAR* MaterialClass, const TCHAR* Substrate, float DensityKgM3)
{
	// The mesh is the record's outer, so the record belongs to the mesh's package and is saved
	// with it.
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh);
	// Only a default: NewImportedMesh overwrites it through the returned pointer.
	Record->AssetId = Mesh->GetName();
	FTeskuMaterialInfo Info;
	Info.MaterialClass.Token = MaterialClass;
	Info.Substrate.Token = Substrate;
	Record->Materials = {Info};
	Record->Physics.DensityKgM3 = DensityKgM3;
	Mesh->AddAssetUserData(Record);
	return Record;
}

UStaticMesh* FRecipeCommandsTest::NewImportedMesh(const FString& PackageName, const TCHAR* AssetId, const TCHAR* MaterialClass)
{
	UStaticMesh* Mesh = NewBoxMesh(PackageName);
	AddRecord(Mesh, MaterialClass, TEXT(""), 600.0f)->AssetId = AssetId;
	// The asset registry takes up only metadata keys listed in this set, so the key is added
	// before the package is saved. Adding it again for a second mesh changes nothing.
	UObject::GetMetaDataTagsForAssetRegistry().Add(FName(TEXT("TeskuAssetId")));
	UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, FName(TEXT("TeskuAssetId")), AssetId);
	// Saved last, so that both the record and the tag are in the file on disk.
	EXPECT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Mesh->GetOutermost()}, false));
	return Mesh;
}

UTeskuImpactProfile* FRecipeCommandsTest::NewProfile(const FString& PackageName, const TArray<TPair<FName, float>>& ClassBreakSpeeds)
{
	UTeskuImpactProfile* Profile = NewAsset<UTeskuImpactProfile>(PackageName);
	for (const TPair<FName, float>& Class : ClassBreakSpeeds)
	{
		FTeskuImpactEffect Row;
		Row.Name = Class.Key;
		// The row's name and its single class are the same word, so a test can find a row by the
		// class it passed in.
		Row.MaterialClasses = {Class.Key};
		Row.BreakSpeed = Class.Value;
		Profile->Rows.Add(Row);
	}
	return Profile;
}

UTeskuImpactProfile* FRecipeCommandsTest::InstallDefaultProfile()
{
	// The setting is an object path, while NewProfile wants a package name: "/A/B.B" becomes
	// "/A/B".
	return NewProfile(FPackageName::ObjectPathToPackageName(FString(UTeskuRecipesSettings::PluginDefaultProfilePath)),
		{{FName(TEXT("wood")), 700.0f}, {FName(TEXT("glass")), 300.0f}, {FName(TEXT("ceramic")), 350.0f}, {FName(TEXT("metal")), 0.0f}});
}

AStaticMeshActor* FRecipeCommandsTest::Place(UStaticMesh* Mesh, const FString& Label, bool bMovable)
{
	AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	// The mesh is assigned while the component is movable, because the engine can refuse mesh
	// changes on a static one. The mobility asked for is set afterwards.
	Component->SetMobility(EComponentMobility::Movable);
	Component->SetStaticMesh(Mesh);
	Component->SetMobility(bMovable ? EComponentMobility::Movable : EComponentMobility::Static);
	Actor->SetActorLabel(Label);
	return Actor;
}

UGeometryCollection* FRecipeCommandsTest::SaveCollectionFor(UStaticMesh* Mesh)
{
	// The path comes from the fracture code itself, so the stand-alone collection lies exactly
	// where that code expects the mesh's collection.
	UGeometryCollection* Collection = NewAsset<UGeometryCollection>(TeskuFracture::GeometryCollectionPathFor(Mesh));
	EXPECT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Collection->GetOutermost()}, false));
	return Collection;
}

FString FRecipeCommandsTest::PackageFile(const FString& PackageName)
{
	// Only maps the name to a path and does not look whether the file exists. The package's root
	// must be mounted.
	return FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
}
