// The material tools: slots of meshes and actors, materials put in as overrides or on the asset,
// instance values checked before any is set, and new instances of the master material.
#include "ControlToolTest.h"

#include "Commands/TeskuMaterialToolOps.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Texture2D.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"

#include <filesystem>

// Runs the material commands by name with JSON parameters and checks both the reply and the engine
// objects behind it. Every test starts from a small in-memory master under /Tesku/, which is
// mounted on a folder of the test project, and gets its instances by calling
// create_material_instance itself. From there the tests set parameters, list slots or assign
// materials, and use the editor's undo to show what was recorded. Tables of refused calls run
// against a known state, and where a refusal could have left a trace that state is read again
// afterwards.
class FMaterialToolsTest : public FControlToolTest
{
protected:
	void SetUp() override
	{
		FControlToolTest::SetUp();
		// A master made again by the tools is saved here, never into the plug-in's own content.
		std::filesystem::create_directories(std::filesystem::path(PluginContentDir().ToUtf8()));
		// Package names under /Tesku/ can be turned into file names only while this root is
		// mounted, so the mount comes before any package below it is made.
		FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
		// RF_Standalone keeps the master alive through garbage collection, which the plain pointer
		// in this fixture would not do. It exists only in memory, and the path is the one the tool
		// reports as parent when none is given.
		Master = NewObject<UMaterial>(CreatePackage(TEXT("/Tesku/Materials/M_Tesku_Base")), TEXT("M_Tesku_Base"), RF_Public | RF_Standalone);
		// One parameter of each kind, so every group of set_material_params has something to
		// match. The two switches are added in the order in which the tests expect them listed:
		// UseORM, then UseSpecularMap.
		AddParameter<UMaterialExpressionScalarParameter>(TEXT("RoughnessScale"));
		AddParameter<UMaterialExpressionVectorParameter>(TEXT("BaseColorTint"));
		AddParameter<UMaterialExpressionTextureSampleParameter2D>(TEXT("BaseColorTexture"));
		AddParameter<UMaterialExpressionStaticSwitchParameter>(TEXT("UseORM"));
		// What the material builder checks before it takes a master as current (and leaves it as it is).
		AddParameter<UMaterialExpressionStaticSwitchParameter>(TEXT("UseSpecularMap"));
		Master->bUsedWithNanite = true;
	}

	void TearDown() override
	{
		FControlToolTest::TearDown();
		// Takes the same root and folder as the registration in SetUp; a mount left behind would
		// lead later tests to this project's folder.
		FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	}

	FString PluginContentDir() const { return Project.Path() / TEXT("Plugins/Tesku/Content"); }

	// A template, because the texture sample parameter does not share a parameter base class with
	// the scalar, vector and switch ones; each merely has its own ParameterName member.
	// TExpression must have that member. The library returns the general expression type, hence
	// the cast.
	template <class TExpression>
	void AddParameter(const TCHAR* Name)
	{
		TExpression* Expression = Cast<TExpression>(UMaterialEditingLibrary::CreateMaterialExpression(Master, TExpression::StaticClass()));
		Expression->ParameterName = Name;
	}

	/** A mesh of /Game with the cube's shape and one slot, shown by nobody yet. */
	static UStaticMesh* GameMesh(const TCHAR* Name)
	{
		// A copy in a /Game package, so that assigning to the asset never alters the engine's
		// cube, which the tests use as the reference for the original material.
		UStaticMesh* Mesh = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(*FString::Printf(TEXT("/Game/Props/%s"), Name)), Name);
		// RF_Transactional is what lets a change to the mesh be recorded for undo, which
		// AssignToTheAssetChangesEveryActorOfTheMesh relies on.
		Mesh->SetFlags(RF_Public | RF_Standalone | RF_Transactional);
		return Mesh;
	}

	// Goes through the real command, so it needs the master from SetUp. The name is put into the
	// JSON unescaped and must be a plain one, and a second call with the same name in one test
	// would be refused with "exists".
	UMaterialInstanceConstant* Instance(const char* Name)
	{
		const std::string Params = std::string("{\"name\": \"") + Name + "\", \"folder\": \"/Game/Materials\"}";
		const TSharedPtr<FJsonObject> Made = Ok(TEXT("create_material_instance"), Params.c_str());
		return LoadObject<UMaterialInstanceConstant>(nullptr, *Made->GetStringField(TEXT("asset_path")));
	}

	UMaterial* Master = nullptr;
};

TEST_F(FMaterialToolsTest, CreateInstanceOfTheMasterOnce)
{
	// The folder ends in a slash here and not in the repeated call below: both must lead to the
	// same asset, with no doubled slash in the path.
	const TSharedPtr<FJsonObject> Made = Ok(TEXT("create_material_instance"), R"({"name": "MI_Oak_Dark", "folder": "/Game/Materials/"})");
	EXPECT_EQ(Utf8(Made->GetStringField(TEXT("asset_path"))), "/Game/Materials/MI_Oak_Dark.MI_Oak_Dark");
	EXPECT_EQ(Utf8(Made->GetStringField(TEXT("parent"))), "/Tesku/Materials/M_Tesku_Base.M_Tesku_Base");
	TArray<FString> Parameters;
	for (const TSharedPtr<FJsonValue>& Value : Made->GetArrayField(TEXT("parameters"))) { Parameters.Add(Value->AsString()); }
	// Labels are grouped by kind in the order scalar, vector, texture, switch, and each is the
	// kind, a dot and the parameter name.
	EXPECT_EQ(Parameters, TArray<FString>({TEXT("scalar.RoughnessScale"), TEXT("vector.BaseColorTint"), TEXT("texture.BaseColorTexture"), TEXT("switch.UseORM"),
		TEXT("switch.UseSpecularMap")}));
	const UMaterialInstanceConstant* Loaded = LoadObject<UMaterialInstanceConstant>(nullptr, TEXT("/Game/Materials/MI_Oak_Dark.MI_Oak_Dark"));
	ASSERT_NE(Loaded, nullptr);
	// Comparing pointers shows that the master already in memory was used as it stands, not
	// replaced by a new one at the same path.
	EXPECT_EQ(Loaded->Parent, Master);

	const FTeskuEnvelope Again = Run(TEXT("create_material_instance"), R"({"name": "MI_Oak_Dark", "folder": "/Game/Materials"})");
	EXPECT_EQ(Code(Again), "exists");
	// The message names the package path, without the ".MI_Oak_Dark" object part that asset_path
	// carries.
	EXPECT_EQ(Message(Again), "/Game/Materials/MI_Oak_Dark already exists.");
	// The default folder is under the content root.
	EXPECT_EQ(Utf8(Ok(TEXT("create_material_instance"), R"({"name": "MI_Default"})")->GetStringField(TEXT("asset_path"))),
		"/Game/Tesku/Materials/MI_Default.MI_Default");

	struct FRefusal { const char* Params; const char* Code; const char* Message; };
	// The last row names a parent explicitly, and a missing one is an error. Only the default
	// master is made again when it is gone, as the steps after this table show.
	const FRefusal Refusals[] = {
		{R"({"name": "MI Oak"})", "invalid_params", "name must be letters, digits, '_' or '-'."},
		{R"({"name": "MI_X", "folder": "/Game/../X"})", "invalid_params", "/Game/../X is not a content folder like /Game/Materials."},
		{R"({"name": "MI_X", "parent": "/Game/NoParent"})", "not_found", "No parent material at /Game/NoParent."},
	};
	for (const FRefusal& Refusal : Refusals)
	{
		const FTeskuEnvelope Refused = Run(TEXT("create_material_instance"), Refusal.Params);
		EXPECT_EQ(Code(Refused), Refusal.Code) << Refusal.Params;
		EXPECT_EQ(Message(Refused), Refusal.Message) << Refusal.Params;
	}
	// A missing master is made again; a name the master cannot take leaves no parent.
	Master->GetOutermost()->Rename(TEXT("/Temp/GoneMaster"));
	EXPECT_EQ(Utf8(Ok(TEXT("create_material_instance"), R"({"name": "MI_Y"})")->GetStringField(TEXT("parent"))),
		"/Tesku/Materials/M_Tesku_Base.M_Tesku_Base");
	// Looked up afresh, since Master still points at the old object, which moved to
	// /Temp/GoneMaster with its package.
	UObject* Remade = FindObject<UObject>(nullptr, TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base"));
	ASSERT_NE(Remade, nullptr);
	// The remade master may be found in memory or loaded from its saved file, so both have to go:
	// the package is renamed away here and the file deleted next.
	Remade->GetOutermost()->Rename(TEXT("/Temp/GoneAgain"));
	IFileManager::Get().Delete(*(PluginContentDir() / TEXT("Materials/M_Tesku_Base.uasset")));
	// A texture now holds the master's exact object name. No material can be found there and none
	// can be created over an object of another class, so the command has to report a missing
	// parent.
	NewObject<UTexture2D>(CreatePackage(TEXT("/Tesku/Materials/M_Tesku_Base")), UTexture2D::StaticClass(), TEXT("M_Tesku_Base"), RF_Public | RF_Standalone);
	EXPECT_EQ(Message(Run(TEXT("create_material_instance"), R"({"name": "MI_Z"})")), "No parent material at /Tesku/Materials/M_Tesku_Base.");
}

TEST_F(FMaterialToolsTest, ParametersAreCheckedBeforeAnyIsSet)
{
	UMaterialInstanceConstant* Oak = Instance("MI_Oak");
	// "roughnessscale" is written in lower case on purpose: it must match RoughnessScale, while
	// the label in the reply keeps the caller's spelling.
	const TSharedPtr<FJsonObject> Set = Ok(TEXT("set_material_params"),
		R"({"material_path": "/Game/Materials/MI_Oak", "scalar": {"roughnessscale": 0.3}, "vector": {"BaseColorTint": [1, 0, 0]}, "switch": {"UseORM": true}})");
	TArray<FString> Labels;
	for (const TSharedPtr<FJsonValue>& Value : Set->GetArrayField(TEXT("set"))) { Labels.Add(Value->AsString()); }
	EXPECT_EQ(Labels, TArray<FString>({TEXT("scalar.roughnessscale"), TEXT("vector.BaseColorTint"), TEXT("switch.UseORM")}));
	EXPECT_NEAR(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Oak, TEXT("RoughnessScale")), 0.3, 1e-4);
	// The request gave three numbers, [1, 0, 0], so the fourth component has to be filled in as 1.
	EXPECT_TRUE(UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(Oak, TEXT("BaseColorTint")).Equals(FLinearColor(1, 0, 0, 1)));
	EXPECT_TRUE(UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(Oak, TEXT("UseORM")));
	EXPECT_TRUE(Oak->GetOutermost()->IsDirty());
	// The newest entry in the undo queue carries the command's name, so the three values were set
	// inside the command's own transaction.
	EXPECT_EQ(Utf8(Undo()->GetTransaction(Undo()->GetQueueLength() - 1)->GetTitle().ToString()), "Tesku: set_material_params");

	UTexture2D* Grain = UTexture2D::CreateTransient(2, 2, PF_B8G8R8A8, TEXT("T_Grain"));
	// CreateTransient puts the texture in the transient package. Moving it into a /Game package of
	// the same name gives it the content path that the next call asks for.
	Grain->Rename(TEXT("T_Grain"), CreatePackage(TEXT("/Game/Textures/T_Grain")));
	EXPECT_TRUE(Ok(TEXT("set_material_params"), R"({"material_path": "/Game/Materials/MI_Oak", "texture": {"BaseColorTexture": "/Game/Textures/T_Grain"}})").IsValid());

	struct FRefusal { const char* Params; const char* Message; };
	// The first three rows pair a valid RoughnessScale of 0.9 with one bad entry. If values were
	// set as they were read, 0.9 would stick; the check after the loop still expects 0.3. An empty
	// group counts the same as no group at all.
	const FRefusal Refusals[] = {
		{R"({"material_path": "/Game/Materials/MI_Oak", "scalar": {"RoughnessScale": 0.9, "NoSuchParam": 1}})",
			"MI_Oak has no scalar parameter 'NoSuchParam'; it has: RoughnessScale"},
		{R"({"material_path": "/Game/Materials/MI_Oak", "scalar": {"RoughnessScale": 0.9}, "vector": {"BaseColorTint": "red"}})",
			"vector.BaseColorTint has the wrong kind of value (scalar: number, vector: [r, g, b(, a)] or \"#rrggbb\", texture: an existing texture's content path, switch: true/false)."},
		{R"({"material_path": "/Game/Materials/MI_Oak", "scalar": {"RoughnessScale": 0.9}, "texture": {"BaseColorTexture": "/Game/Textures/None"}})",
			"texture.BaseColorTexture has the wrong kind of value (scalar: number, vector: [r, g, b(, a)] or \"#rrggbb\", texture: an existing texture's content path, switch: true/false)."},
		{R"({"material_path": "/Game/Materials/MI_Oak", "switch": {"RoughnessScale": true}})", "MI_Oak has no switch parameter 'RoughnessScale'; it has: UseORM, UseSpecularMap"},
		{R"({"material_path": "/Game/Materials/MI_Oak", "scalar": {}})", "Give scalar, vector, texture or switch values."},
		{R"({"material_path": "/Game/Materials/MI_Oak"})", "Give scalar, vector, texture or switch values."},
	};
	for (const FRefusal& Refusal : Refusals)
	{
		const FTeskuEnvelope Refused = Run(TEXT("set_material_params"), Refusal.Params);
		EXPECT_EQ(Code(Refused), "invalid_params") << Refusal.Params;
		// Names keep the case the process first saw them in, so they are compared without it.
		EXPECT_TRUE(FString(UTF8_TO_TCHAR(Message(Refused).c_str())).Equals(UTF8_TO_TCHAR(Refusal.Message), ESearchCase::IgnoreCase))
			<< Message(Refused) << " / " << Refusal.Message;
	}
	EXPECT_NEAR(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Oak, TEXT("RoughnessScale")), 0.3, 1e-4);

	// The master does exist at this path, but it is a material and not an instance, so the lookup
	// for an instance fails with not_found.
	const FTeskuEnvelope NotInstance = Run(TEXT("set_material_params"), R"({"material_path": "/Tesku/Materials/M_Tesku_Base", "scalar": {"RoughnessScale": 1}})");
	EXPECT_EQ(Code(NotInstance), "not_found");
	EXPECT_EQ(Message(NotInstance),
		"No material instance at /Tesku/Materials/M_Tesku_Base (parameters are set on instances, not on materials; create_material_instance makes one).");

	// Two successful calls were made, so two undos go back past both: the first takes back the
	// texture, the second the scalar, vector and switch. A refused call that left a transaction
	// would use up one of them.
	ASSERT_TRUE(GEditor->UndoTransaction());
	ASSERT_TRUE(GEditor->UndoTransaction());
	// With the instance's own value gone, the value comes from the master's parameter, whose
	// default was never changed from 0.
	EXPECT_NEAR(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(Oak, TEXT("RoughnessScale")), 0.0, 1e-4);
}

TEST_F(FMaterialToolsTest, SlotsOfActorsAndMeshes)
{
	Place(TEXT("Cube"));
	const TSharedPtr<FJsonObject> Slots = Ok(TEXT("list_material_slots"), R"({"actor": "Cube"})");
	EXPECT_EQ(Utf8(Slots->GetStringField(TEXT("actor"))), "Cube");
	const TSharedPtr<FJsonObject> First = Slots->GetArrayField(TEXT("slots"))[0]->AsObject();
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("component"))), "StaticMeshComponent0");
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("slot"))), "BasicShapeMaterial");
	EXPECT_FALSE(First->GetBoolField(TEXT("override")));
	// Without an override the component shows the mesh's own material, so the path must be that of
	// the cube's slot 0.
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("material_path"))), Utf8(Cube()->GetMaterial(0)->GetPathName()));

	const TSharedPtr<FJsonObject> Mesh = Ok(TEXT("list_material_slots"), R"({"asset_path": "/Engine/BasicShapes/Cube"})");
	EXPECT_EQ(Utf8(Mesh->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cube.Cube");
	EXPECT_EQ(Mesh->GetArrayField(TEXT("slots")).Num(), 1);
	// Neither and both are refused with the same message: exactly one of the two parameters has to
	// be given.
	for (const char* Params : {R"({})", R"({"actor": "Cube", "asset_path": "/Engine/BasicShapes/Cube"})"})
	{
		EXPECT_EQ(Message(Run(TEXT("list_material_slots"), Params)), "Give asset_path or actor.") << Params;
	}
	EXPECT_EQ(Message(Run(TEXT("list_material_slots"), R"({"asset_path": "/Game/None"})")), "No Static Mesh at /Game/None.");
	// An actor without any mesh component lists as an empty array and not as an error, whereas
	// assign_material refuses the same kind of actor.
	AActor* Bare = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Bare->SetActorLabel(TEXT("Bare"));
	EXPECT_TRUE(Ok(TEXT("list_material_slots"), R"({"actor": "Bare"})")->GetArrayField(TEXT("slots")).IsEmpty());
}

TEST_F(FMaterialToolsTest, AssignToAnActorOverridesOnlyItsFirstMeshComponent)
{
	UMaterialInstanceConstant* Oak = Instance("MI_Oak");
	AStaticMeshActor* Actor = Place(TEXT("Cube"));
	UMaterialInterface* Before = Actor->GetStaticMeshComponent()->GetMaterial(0);
	// The second component shows the same cube, so Before is the right reference for it too. It is
	// registered and added as an instance component, so a tool going through the actor's
	// components can find it.
	UStaticMeshComponent* Second = NewObject<UStaticMeshComponent>(Actor, TEXT("Second"));
	Second->SetStaticMesh(Cube());
	Second->SetupAttachment(Actor->GetRootComponent());
	Actor->AddInstanceComponent(Second);
	Second->RegisterComponent();

	const TSharedPtr<FJsonObject> Result = Ok(TEXT("assign_material"), R"({"target": "Cube", "slot": 0, "material_path": "/Game/Materials/MI_Oak"})");
	EXPECT_EQ(Actor->GetStaticMeshComponent()->GetMaterial(0), Oak);
	EXPECT_EQ(Second->GetMaterial(0), Before);
	// An override belongs to the component; the mesh asset must keep its material.
	EXPECT_EQ(Cube()->GetMaterial(0), Before);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("to"))), "actor");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("material_path"))), "/Game/Materials/MI_Oak.MI_Oak");
	const TArray<TSharedPtr<FJsonValue>>& Slots = Result->GetArrayField(TEXT("slots"));
	// The reply lists the slots of both components, although only the first was changed, so the
	// override flags differ: true, then false.
	ASSERT_EQ(Slots.Num(), 2);
	EXPECT_TRUE(Slots[0]->AsObject()->GetBoolField(TEXT("override")));
	EXPECT_FALSE(Slots[1]->AsObject()->GetBoolField(TEXT("override")));
	EXPECT_EQ(Utf8(Slots[1]->AsObject()->GetStringField(TEXT("component"))), "Second");
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Actor->GetStaticMeshComponent()->GetMaterial(0), Before);

	// After the undo the slot is back to its old material, so this call has something to change.
	// "ALL" in capitals must be accepted, and on a mesh with one slot it covers slot 0.
	EXPECT_TRUE(Ok(TEXT("assign_material"), R"({"target": "Cube", "slot": "ALL", "material_path": "/Game/Materials/MI_Oak"})").IsValid());
	EXPECT_EQ(Actor->GetStaticMeshComponent()->GetMaterial(0), Oak);
}

TEST_F(FMaterialToolsTest, AssignToTheAssetChangesEveryActorOfTheMesh)
{
	UMaterialInstanceConstant* Oak = Instance("MI_Oak");
	UStaticMesh* Mesh = GameMesh(TEXT("SM_Table"));
	// Both actors show the same mesh and have no overrides, so a change on the asset has to show
	// on each of them.
	AStaticMeshActor* A = Place(TEXT("TableA"), FVector::ZeroVector, Mesh);
	AStaticMeshActor* B = Place(TEXT("TableB"), FVector::ZeroVector, Mesh);
	// The target is an actor, but "to": "asset" sends the change to the mesh it shows. No slot is
	// given, and the mesh's only slot is the one changed.
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("assign_material"), R"({"target": "TableA", "to": "asset", "material_path": "/Game/Materials/MI_Oak"})");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("asset_path"))), "/Game/Props/SM_Table.SM_Table");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("to"))), "asset");
	EXPECT_EQ(Mesh->GetMaterial(0), Oak);
	EXPECT_EQ(A->GetStaticMeshComponent()->GetMaterial(0), Oak);
	EXPECT_EQ(B->GetStaticMeshComponent()->GetMaterial(0), Oak);
	EXPECT_TRUE(Mesh->GetOutermost()->IsDirty());
	ASSERT_TRUE(GEditor->UndoTransaction());
	// The mesh is a copy of the cube, so its material before the change was the cube's.
	EXPECT_EQ(Mesh->GetMaterial(0), Cube()->GetMaterial(0));

	// A content path is an asset target by default.
	Ok(TEXT("assign_material"), R"({"target": "/Game/Props/SM_Table", "slot": "basicshapematerial", "material_path": "/Game/Materials/MI_Oak"})");
	// That call gave neither "to" nor the slot name's exact case, and TableB still shows the
	// material through the shared mesh.
	EXPECT_EQ(B->GetStaticMeshComponent()->GetMaterial(0), Oak);
}

TEST_F(FMaterialToolsTest, AssignRefusalsChangeNothing)
{
	// The instance must exist, so that rows naming MI_Oak are refused for their target or slot and
	// not for a missing material.
	Instance("MI_Oak");
	AStaticMeshActor* Actor = Place(TEXT("Cube"));
	UMaterialInterface* Before = Actor->GetStaticMeshComponent()->GetMaterial(0);
	AActor* Bare = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Bare->SetActorLabel(TEXT("Bare"));
	GameMesh(TEXT("SM_Table"));
	struct FRefusal { const char* Params; const char* Code; const char* Message; };
	// The cube has one slot, so 0 is the only valid index, and -1 and 1 test both sides of it.
	// SM_Table exists, which makes "to actor" fail for its kind of target. Bare fails with a
	// different message for each destination.
	const FRefusal Refusals[] = {
		{R"({"target": "Cube", "slot": "nope", "material_path": "/Game/Materials/MI_Oak"})", "invalid_params", "No slot named 'nope'; slots: BasicShapeMaterial"},
		{R"({"target": "Cube", "slot": -1, "material_path": "/Game/Materials/MI_Oak"})", "invalid_params", "Slot -1 does not exist; there are 1 slots."},
		{R"({"target": "Cube", "slot": 1, "material_path": "/Game/Materials/MI_Oak"})", "invalid_params", "Slot 1 does not exist; there are 1 slots."},
		{R"({"target": "Cube", "material_path": "/Game/Materials/MI_None"})", "not_found", "No material at /Game/Materials/MI_None."},
		{R"({"target": "/Game/Props/SM_Table", "to": "actor", "material_path": "/Game/Materials/MI_Oak"})", "invalid_params", "to actor needs an actor target."},
		{R"({"target": "/Game/Props/SM_None", "material_path": "/Game/Materials/MI_Oak"})", "not_found", "No Static Mesh or actor at /Game/Props/SM_None."},
		{R"({"target": "Nobody", "material_path": "/Game/Materials/MI_Oak"})", "not_found", "No actor named 'Nobody' in the open level."},
		{R"({"target": "Bare", "material_path": "/Game/Materials/MI_Oak"})", "invalid_params", "Bare has no mesh component."},
		{R"({"target": "Bare", "to": "asset", "material_path": "/Game/Materials/MI_Oak"})", "invalid_params", "Bare shows no Static Mesh asset."},
	};
	for (const FRefusal& Refusal : Refusals)
	{
		const FTeskuEnvelope Refused = Run(TEXT("assign_material"), Refusal.Params);
		EXPECT_EQ(Code(Refused), Refusal.Code) << Refusal.Params;
		EXPECT_EQ(Message(Refused), Refusal.Message) << Refusal.Params;
	}
	EXPECT_EQ(Actor->GetStaticMeshComponent()->GetMaterial(0), Before);
	// An empty override array and a null first entry both mean that the component has no override,
	// so either is accepted.
	EXPECT_TRUE(Actor->GetStaticMeshComponent()->OverrideMaterials.IsEmpty() || !Actor->GetStaticMeshComponent()->OverrideMaterials[0]);
}
