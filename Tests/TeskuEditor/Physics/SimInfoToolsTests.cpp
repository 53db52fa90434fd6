// sim_info and the surface-mapping commands through the registry: object entries for unminted,
// minted and colliders-only records and for an actor without a mesh, the enrichment's forms,
// proposals against the project's surfaces and the mapping asset they write.
#include "SimReadyToolTest.h"

#include "Commands/TeskuPolicy.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuAssetUserData.h"
#include "TeskuSurfaceMappingAsset.h"
#include "UObject/Package.h"

namespace
{
	// Without a token the term has only its value. Fields not set here keep their defaults, which
	// is why the expected JSON shows an empty qcode.
	FTeskuTerm SimTerm(const TCHAR* Value, const TCHAR* Token = TEXT(""))
	{
		FTeskuTerm Term;
		Term.Value = Value;
		Term.Token = Token;
		return Term;
	}

	// An empty substrate makes a rule for the whole class, and get_surface_mapping reports it as
	// null. Substrate must not be a null pointer, since its first character is read.
	FTeskuSurfaceRule SimRule(const TCHAR* Class, const TCHAR* Substrate, int32 Surface)
	{
		FTeskuSurfaceRule Rule;
		Rule.MaterialClass = FName(Class);
		Rule.Substrate = Substrate[0] ? FName(Substrate) : FName();
		Rule.SurfaceType = (EPhysicalSurface)Surface;
		return Rule;
	}
}

// Gives the sim_info tests one stool whose record and body setup they change in memory before each
// call. The command reads that live state, so nothing has to be saved and a second call shows the
// new values. The surface-mapping tests work on the project's named surfaces and one mapping
// asset, and the last test checks the registry itself.
class FSimInfoToolTest : public FSimReadyToolTest
{
protected:
	// The record starts unminted, with only an id and a display name. Tests that need more fetch
	// the record from the mesh returned here.
	UStaticMesh* Stool()
	{
		UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/Kitchen/Stool/SM_Stool"), FLooksShape::Box(FVector3f(40, 30, 45)));
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->AssetId = TEXT("stool-1");
		Record->DisplayName = TEXT("Oak Stool");
		return Mesh;
	}
};

TEST_F(FSimInfoToolTest, AnUnmintedMeshHasNoInfoAndItsAppliedState)
{
	UStaticMesh* Mesh = Stool();
	Place(Mesh, TEXT("Stool"));
	// The whole text is compared, so the order of the keys is checked too. "info" is null for this
	// record while "applied" is still filled in from the mesh: no shapes, and the trace and
	// profile of an untouched body.
	EXPECT_EQ(JsonText(Result(TEXT("sim_info"), R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"]})")),
		R"({"objects":[{"name":"SM_Stool","tesku":true,"sim_ready":false,"minted":false,"pbr_asset_id":"stool-1",)"
		R"("target":{"kind":"asset","actor":null,"actor_path":null,"asset_path":"/Game/Tesku/Kitchen/Stool/SM_Stool.SM_Stool"},"info":null,)"
		R"("applied":{"physical_material":null,"surface_type":null,"collision_elements":{"boxes":0,"spheres":0,"capsules":0,"convex":0,"total":0,)"
		R"("trace":"simple_and_complex","profile":"BlockAll"},"gameplay_tags":[],"nanite":false,"estimated_mass_kg":0}}],"units":"m"})");

	// Through its actor the target says so and still names the mesh.
	const TSharedPtr<FJsonObject> ByActor = Result(TEXT("sim_info"), R"({"object_names": ["Stool"]})")->GetArrayField(TEXT("objects"))[0]->AsObject();
	EXPECT_EQ(Utf8(ByActor->GetObjectField(TEXT("target"))->GetStringField(TEXT("kind"))), "actor");
	EXPECT_EQ(Utf8(ByActor->GetObjectField(TEXT("target"))->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Kitchen/Stool/SM_Stool.SM_Stool");
	// Reached through the actor, the entry is named by the actor's label and not by the mesh,
	// which was SM_Stool above.
	EXPECT_EQ(Utf8(ByActor->GetStringField(TEXT("name"))), "Stool");

	// Uses Run, because the call is refused and the error code is read from the body.
	EXPECT_EQ(Utf8(Run(TEXT("sim_info"), R"({"object_names": ["Nobody"]})").Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "object_not_found");
	// Nothing named and nothing selected: no objects, no error.
	EXPECT_EQ(JsonText(Result(TEXT("sim_info"), "{}")), R"({"objects":[],"units":"m"})");
}

TEST_F(FSimInfoToolTest, AMintedRecordIsShownKeyByKey)
{
	// Gives surface 1 a name, so that "applied" can report SurfaceType1 as Hardwood.
	NameSurfaces({{1, TEXT("Hardwood")}});
	UStaticMesh* Mesh = Stool();
	UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	Record->bMinted = true;
	Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
	Record->ProjectId = TEXT("p-1");
	Record->ProjectName = TEXT("Kitchen");
	Record->DescriptionShort = TEXT("A stool.");
	// The category stays unset, which the taxonomy check below relies on.
	Record->Subcategory = SimTerm(TEXT("stool"), TEXT("stool"));
	// The second term is empty and must vanish from the list.
	Record->Placements = {SimTerm(TEXT("floor"), TEXT("floor")), FTeskuTerm()};
	// Makes one default material, so that index 0 exists for the next line.
	Record->Materials = {{}};
	Record->Materials[0].MaterialClass = SimTerm(TEXT("wood"), TEXT("wood"));
	// The stool's box in metres: 40 x 30 x 45 cm.
	Record->DimensionsM = FVector(0.4, 0.3, 0.45);
	Record->Physics.DensityKgM3 = 700.0f;
	// Reported as counts by kind: two hulls and one cube give {"convexHull":2,"boundingCube":1}.
	Record->Physics.Approximations = {ETeskuColliderApproximation::ConvexHull, ETeskuColliderApproximation::BoundingCube, ETeskuColliderApproximation::ConvexHull};
	Record->Physics.EstimatedMassKg = 2.5f;
	// Not valid JSON: the quotes are single, and "labels" is a text that holds a list. Both levels
	// must be parsed, so labels comes out as ["a","b"].
	Record->RawEnrichmentJson = TEXT("{'display_name': 'Oak Stool', 'physics': {'density_kg_per_m3': 700}, 'labels': \"['a', 'b']\"}");
	UPhysicalMaterial* Material = NewPhysicalMaterial(TEXT("/Game/Tesku/Kitchen/Stool/PM_Stool"));
	Material->SurfaceType = SurfaceType1;
	// In g/cm3, while the record's density is in kg/m3: 700 / 1000 = 0.7. The answer shows each in
	// its own unit, under "applied" and under "physics".
	Material->Density = 0.7f;
	UBodySetup* Body = Mesh->GetBodySetup();
	Body->PhysMaterial = Material;
	Body->CollisionTraceFlag = CTF_UseComplexAsSimple;
	Body->AggGeom.BoxElems.AddDefaulted();
	// These three kinds of shape have no count of their own in the answer and show up only in the
	// total: one box and three others make 4. The total can therefore be more than the named
	// counts added up.
	Body->AggGeom.TaperedCapsuleElems.AddDefaulted();
	Body->AggGeom.LevelSetElems.AddDefaulted();
	Body->AggGeom.SkinnedTriangleMeshElems.AddDefaulted();

	const TSharedPtr<FJsonObject> Entry = Result(TEXT("sim_info"), R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool"})")->GetArrayField(TEXT("objects"))[0]->AsObject();
	EXPECT_TRUE(Entry->GetBoolField(TEXT("sim_ready")));
	const TSharedPtr<FJsonObject> Info = Entry->GetObjectField(TEXT("info"));
	TArray<FString> Keys;
	Info->Values.GetKeys(Keys);
	// Pins which sections "info" has and their order; a new section has to be added to this text.
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))),
		"version,name,usd_asset_id,meters_per_unit,up_axis,units,enrichment,identity,description,taxonomy,materials,slot_materials,physics,dimensions,labels,review");
	EXPECT_EQ(JsonText(Info->GetObjectField(TEXT("enrichment"))), R"({"display_name":"Oak Stool","physics":{"density_kg_per_m3":700},"labels":["a","b"]})");
	// Inside "identity", sim_ready is the name of the level, while the entry's own sim_ready is
	// true or false.
	EXPECT_EQ(JsonText(Info->GetObjectField(TEXT("identity"))),
		R"({"asset_id":"stool-1","project_id":"p-1","project_name":"Kitchen","display_name":"Oak Stool","minted":true,"sim_ready":"sim_ready",)"
		R"("origin":"","enriched_at":"","asset_path":"/Game/Tesku/Kitchen/Stool/SM_Stool.SM_Stool"})");
	const TSharedPtr<FJsonObject> Taxonomy = Info->GetObjectField(TEXT("taxonomy"));
	// The key must be there with a null value: TryGetField gives an invalid pointer for a missing
	// key, and this line would dereference it.
	EXPECT_TRUE(Taxonomy->TryGetField(TEXT("category"))->IsNull()) << "an unset term is null";
	EXPECT_EQ(JsonText(Taxonomy->TryGetField(TEXT("subcategory"))), R"({"value":"stool","token":"stool","qcode":""})");
	EXPECT_EQ(JsonText(Taxonomy->TryGetField(TEXT("placements"))), R"([{"value":"floor","token":"floor","qcode":""}])") << "unset terms are left out of lists";
	// Inside a material the unset parts stay as nulls, unlike unset terms in a list, which are
	// dropped.
	EXPECT_EQ(JsonText(Info->TryGetField(TEXT("materials"))),
		R"([{"material_class":{"value":"wood","token":"wood","qcode":""},"substrate":null,"substrate_detail":null,"finish":null}])");
	EXPECT_EQ(JsonText(Info->GetObjectField(TEXT("physics"))),
		R"({"rigid_body":false,"kinematic":false,"material":{"density":700,"static_friction":0,"dynamic_friction":0,"restitution":0},)"
		R"("colliders":{"convexHull":2,"boundingCube":1},"preset":"","density_kg_per_m3":700,"hollow":false,"authored_mass_kg":0,"estimated_mass_kg":2.5})")
		<< "no mass_kg while the authored mass is 0";
	EXPECT_EQ(JsonText(Info->GetObjectField(TEXT("dimensions"))),
		R"({"width_meters":0.4,"depth_meters":0.3,"height_meters":0.45,"mesh_m":{"x":0.4,"y":0.3,"z":0.45}})");

	// The density key appears because a physical material is set; the unminted stool's answer has
	// none. The mass is the record's estimate, repeated here.
	EXPECT_EQ(JsonText(Entry->GetObjectField(TEXT("applied"))),
		R"({"physical_material":"/Game/Tesku/Kitchen/Stool/PM_Stool.PM_Stool","surface_type":{"type":"SurfaceType1","index":1,"name":"Hardwood"},)"
		R"("density_g_per_cm3":0.7,"collision_elements":{"boxes":1,"spheres":0,"capsules":0,"convex":0,"total":4,"trace":"complex_as_simple",)"
		R"("profile":"BlockAll"},"gameplay_tags":[],"nanite":false,"estimated_mass_kg":2.5})");

	// An authored mass shows as mass_kg; colliders-only counts as sim-ready without being minted.
	Record->Physics.AuthoredMassKg = 3.0f;
	// Being unminted would leave "info" null, as the first test shows; the colliders-only level
	// set next is what keeps it filled.
	Record->bMinted = false;
	Record->SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
	const TSharedPtr<FJsonObject> Again = Result(TEXT("sim_info"), R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool"})")->GetArrayField(TEXT("objects"))[0]->AsObject();
	EXPECT_TRUE(Again->GetBoolField(TEXT("sim_ready")));
	EXPECT_FALSE(Again->GetBoolField(TEXT("minted")));
	const TSharedPtr<FJsonObject> AgainInfo = Again->GetObjectField(TEXT("info"));
	EXPECT_EQ(Utf8(AgainInfo->GetObjectField(TEXT("identity"))->GetStringField(TEXT("sim_ready"))), "colliders_only");
	// The authored 3 kg is shown, not the estimate of 2.5 kg, which is still in the record.
	EXPECT_EQ(AgainInfo->GetObjectField(TEXT("physics"))->GetNumberField(TEXT("mass_kg")), 3.0);
}

TEST_F(FSimInfoToolTest, EnrichmentTextsBecomeAnObjectOrNothing)
{
	UStaticMesh* Mesh = Stool();
	UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	// Without this "info" would be null, and there would be no enrichment to read.
	Record->bMinted = true;
	const struct
	{
		const TCHAR* Raw;
		const char* Expected;
	} Cases[] = {
		{TEXT(R"({"a": 1})"), R"({"a":1})"},
		{TEXT("{'a': (1, 2), 'b': None, 'c': True}"), R"({"a":[1,2],"b":null,"c":true})"},
		{TEXT(R"("{\"a\": {\"b\": \"[1]\"}}")"), R"({"a":{"b":[1]}})"},
		{TEXT(R"({"text": "{not a literal"})"), R"({"text":"{not a literal"})"},
		{TEXT(""), "{}"},
		{TEXT("[1, 2]"), "{}"},
		{TEXT("not json at all"), "{}"},
		{TEXT(R"("just a string")"), "{}"},
	};
	// The cases cover plain JSON, a Python-style literal whose tuple becomes an array and None a
	// null, and JSON wrapped in a string, with "[1]" inside it unwrapped as well. A text that
	// starts like an object but does not parse stays text. When the outermost value is empty, a
	// list, a plain string or unreadable, the result is an empty object.
	for (const auto& Case : Cases)
	{
		// The same record is used for every case; the text is parsed anew on each call, so no
		// earlier result shows through.
		Record->RawEnrichmentJson = Case.Raw;
		const TSharedPtr<FJsonObject> Entry = Result(TEXT("sim_info"), R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool"})")->GetArrayField(TEXT("objects"))[0]->AsObject();
		EXPECT_EQ(JsonText(Entry->GetObjectField(TEXT("info"))->GetObjectField(TEXT("enrichment"))), Case.Expected) << Utf8(Case.Raw);
	}
}

TEST_F(FSimInfoToolTest, AnActorWithoutAMeshIsReportedWithNulls)
{
	// The actor exists and can be named, but there is no mesh to hold a record or a body setup.
	Place(nullptr, TEXT("Empty"));
	const TSharedPtr<FJsonObject> Entry = Result(TEXT("sim_info"), R"({"actor": "Empty"})")->GetArrayField(TEXT("objects"))[0]->AsObject();
	EXPECT_FALSE(Entry->GetBoolField(TEXT("tesku")));
	EXPECT_TRUE(Entry->TryGetField(TEXT("info"))->IsNull());
	// The id is an empty string here, not null as "info" is.
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("pbr_asset_id"))), "");
	// Without a body setup there are no counts by shape, no trace and no profile; only a total of
	// 0 is left.
	EXPECT_EQ(JsonText(Entry->GetObjectField(TEXT("applied"))),
		R"({"physical_material":null,"surface_type":null,"collision_elements":{"total":0},"gameplay_tags":[],"nanite":false,"estimated_mass_kg":0})");
}

TEST_F(FSimInfoToolTest, SuggestionsMatchSurfaceNamesAndChangeNothingWithoutApply)
{
	// A name of two letters never matches by lying inside a word ("ti" in "tile"); type 0 and empty names never match.
	NameSurfaces({{1, TEXT("Hardwood")}, {2, TEXT("Metal_Heavy")}, {3, TEXT("Water")}, {4, TEXT("Ti")}, {0, TEXT("Glass")}, {5, TEXT("")}, {6, TEXT("IRONWORK")}});
	const TSharedPtr<FJsonObject> Out = Result(TEXT("suggest_surface_mapping"), "{}");
	// "Hardwood" contains "wood" and "Metal_Heavy" contains "metal", with letter case ignored.
	// Surfaces are tried in the order of the project's list.
	EXPECT_EQ(JsonText(Out->TryGetField(TEXT("rules"))),
		R"([{"material_class":"wood","surface_type":{"type":"SurfaceType1","index":1,"name":"Hardwood"}},)"
		R"({"material_class":"metal","surface_type":{"type":"SurfaceType2","index":2,"name":"Metal_Heavy"}}])")
		<< "the first surface that matches wins: Metal_Heavy before IRONWORK";
	// Eleven classes less the two matched. Glass is still here although a surface has that name,
	// because that surface sits on type 0.
	EXPECT_EQ(JsonText(Out->TryGetField(TEXT("unmatched_classes"))), R"(["fabric","ceramic","glass","stone","plastic","leather","paper","rubber","concrete"])");
	// Holds every surface no rule uses. IRONWORK would suit metal too, but a class takes only one
	// surface.
	EXPECT_EQ(JsonText(Out->TryGetField(TEXT("unmatched_surfaces"))), R"(["Water","Ti","Glass","","IRONWORK"])");
	// Keeps the order of the settings and is not sorted by index, so type 0 stands between 4 and 5
	// and the empty name is listed as well.
	EXPECT_EQ(JsonText(Out->TryGetField(TEXT("project_surfaces"))),
		R"([{"type":"SurfaceType1","index":1,"name":"Hardwood"},{"type":"SurfaceType2","index":2,"name":"Metal_Heavy"},)"
		R"({"type":"SurfaceType3","index":3,"name":"Water"},{"type":"SurfaceType4","index":4,"name":"Ti"},)"
		R"({"type":"SurfaceType_Default","index":0,"name":"Glass"},{"type":"SurfaceType5","index":5,"name":""},)"
		R"({"type":"SurfaceType6","index":6,"name":"IRONWORK"}])");
	EXPECT_FALSE(Out->GetBoolField(TEXT("applied")));
	EXPECT_FALSE(Out->HasField(TEXT("message")));
	// Without "apply" there must be no trace: no package in memory and, on the next line, no
	// project setting.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Tesku/Settings/DA_TeskuSurfaceMap")), nullptr);
	EXPECT_TRUE(UTeskuProjectSettings::Get().SurfaceMapping.IsNull());

	// A surface named after "tile" takes ceramic.
	UPhysicsSettings::Get()->PhysicalSurfaces.Reset();
	NameSurfaces({{7, TEXT("Floor_Tiles")}});
	// "tile" is not a class name: a class is also found through related words.
	EXPECT_EQ(Utf8(Result(TEXT("suggest_surface_mapping"), "{}")->GetArrayField(TEXT("rules"))[0]->AsObject()->GetStringField(TEXT("material_class"))), "ceramic");

	UPhysicsSettings::Get()->PhysicalSurfaces.Reset();
	const TSharedPtr<FJsonObject> None = Result(TEXT("suggest_surface_mapping"), "{}");
	// With no surfaces every class is unmatched. This is also the case that carries a message,
	// which the first answer must not have.
	EXPECT_EQ(None->GetArrayField(TEXT("unmatched_classes")).Num(), 11);
	EXPECT_EQ(Utf8(None->GetStringField(TEXT("message"))),
		"This project names no physical surfaces (Project Settings > Physics > Physical Surface); nothing to map.");
}

TEST_F(FSimInfoToolTest, ApplyWritesClassRulesKeepsOthersAndSetsTheProjectMapping)
{
	NameSurfaces({{1, TEXT("Hardwood")}, {2, TEXT("Metal_Heavy")}, {3, TEXT("Water")}});
	// With no mapping set, the setting and the asset are both null and the rules are empty, which
	// is an ordinary answer and not an error.
	EXPECT_EQ(JsonText(Result(TEXT("get_surface_mapping"), "{}")),
		R"({"setting":null,"asset_path":null,"default_surface_type":null,"rules":[],"project_surfaces":[{"type":"SurfaceType1","index":1,"name":"Hardwood"},)"
		R"({"type":"SurfaceType2","index":2,"name":"Metal_Heavy"},{"type":"SurfaceType3","index":3,"name":"Water"}]})");

	// A mapping already there: a class rule in other letter case is updated in place; a substrate rule stays.
	UPackage* Package = CreatePackage(TEXT("/Game/Tesku/Settings/DA_TeskuSurfaceMap"));
	// Has the path the command writes to, while the project setting is still empty. The command
	// must find the asset by that path and change it, not make a second one.
	UTeskuSurfaceMappingAsset* Existing =
		NewObject<UTeskuSurfaceMappingAsset>(Package, FName(TEXT("DA_TeskuSurfaceMap")), RF_Public | RF_Standalone | RF_Transactional);
	// Applying should move the first rule from surface 3 to surface 1, leave the oak rule on 5 and
	// append one for metal.
	Existing->Rules = {SimRule(TEXT("Wood"), TEXT(""), 3), SimRule(TEXT("wood"), TEXT("oak"), 5)};
	Existing->DefaultSurfaceType = SurfaceType3;
	// Saved now so that the package starts clean; the later check for a clean package then shows
	// that the command saved its changes.
	ASSERT_TRUE(Save(Existing));

	const TSharedPtr<FJsonObject> Out = Result(TEXT("suggest_surface_mapping"), R"({"apply": true})");
	EXPECT_TRUE(Out->GetBoolField(TEXT("applied")));
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Settings/DA_TeskuSurfaceMap.DA_TeskuSurfaceMap");
	// Wood updated and metal added. Water suits no class and writes nothing.
	EXPECT_EQ(Out->GetIntegerField(TEXT("rules_written")), 2);
	EXPECT_TRUE(Out->GetBoolField(TEXT("setting_saved")));
	EXPECT_FALSE(Out->HasField(TEXT("warning")));
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("message"))),
		"Wrote 2 rule(s) to /Game/Tesku/Settings/DA_TeskuSurfaceMap.DA_TeskuSurfaceMap and set it as the project's surface mapping.");
	// Two rules before and one new one. The same object is read, so the asset was edited in place.
	EXPECT_EQ(Existing->Rules.Num(), 3);
	EXPECT_FALSE(Package->IsDirty()) << "the asset is saved";
	EXPECT_EQ(Utf8(UTeskuProjectSettings::Get().SurfaceMapping.ToString()), "/Game/Tesku/Settings/DA_TeskuSurfaceMap.DA_TeskuSurfaceMap");
	FString Ini;
	// Read from disk, because a setting changed only in memory would be lost with the editor
	// session.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Ini, *FPaths::Combine(FPaths::ProjectConfigDir(), TEXT("DefaultEditor.ini"))));
	EXPECT_TRUE(Ini.Contains(TEXT("DA_TeskuSurfaceMap"))) << Utf8(Ini);

	EXPECT_EQ(JsonText(Result(TEXT("get_surface_mapping"), "{}")->TryGetField(TEXT("rules"))),
		R"([{"material_class":"wood","substrate":null,"surface_type":{"type":"SurfaceType1","index":1,"name":"Hardwood"},"physical_material":null},)"
		R"({"material_class":"wood","substrate":"oak","surface_type":{"type":"SurfaceType5","index":5,"name":""},"physical_material":null},)"
		R"({"material_class":"metal","substrate":null,"surface_type":{"type":"SurfaceType2","index":2,"name":"Metal_Heavy"},"physical_material":null}])");
	const TSharedPtr<FJsonObject> Got = Result(TEXT("get_surface_mapping"), "{}");
	EXPECT_EQ(Utf8(Got->GetStringField(TEXT("setting"))), "/Game/Tesku/Settings/DA_TeskuSurfaceMap.DA_TeskuSurfaceMap");
	EXPECT_EQ(Utf8(Got->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Settings/DA_TeskuSurfaceMap.DA_TeskuSurfaceMap");
	// The default surface set before applying is unchanged; the command writes only rules.
	EXPECT_EQ(JsonText(Got->GetObjectField(TEXT("default_surface_type"))), R"({"type":"SurfaceType3","index":3,"name":"Water"})");

	// Running it again writes the same values, no rule twice.
	Result(TEXT("suggest_surface_mapping"), R"({"apply": true})");
	// An existing rule is looked up by class and empty substrate, so the second run finds both of
	// its own rules and adds none.
	EXPECT_EQ(Existing->Rules.Num(), 3);
}

TEST_F(FSimInfoToolTest, AMissingMappingIsMadeAndADanglingSettingIsAProblem)
{
	NameSurfaces({{1, TEXT("Hardwood")}});
	const TSharedPtr<FJsonObject> Out = Result(TEXT("suggest_surface_mapping"), R"({"apply": true})");
	EXPECT_TRUE(Out->GetBoolField(TEXT("applied")));
	const UTeskuSurfaceMappingAsset* Made = FindObject<UTeskuSurfaceMappingAsset>(nullptr, TEXT("/Game/Tesku/Settings/DA_TeskuSurfaceMap.DA_TeskuSurfaceMap"));
	ASSERT_NE(Made, nullptr);
	// One named surface, so one rule. The ASSERT guards the index below.
	ASSERT_EQ(Made->Rules.Num(), 1);
	EXPECT_EQ(Utf8(Made->Rules[0].MaterialClass.ToString()), "wood");
	// No substrate means that the rule covers all wood.
	EXPECT_TRUE(Made->Rules[0].Substrate.IsNone());
	// /Game is the project's content folder, so this checks the file itself and not the object in
	// memory.
	EXPECT_TRUE(FPaths::FileExists(FPaths::Combine(FPaths::ProjectContentDir(), TEXT("Tesku/Settings/DA_TeskuSurfaceMap.uasset"))));

	// Set directly on the shared settings object, with a path at which no asset exists.
	GetMutableDefault<UTeskuProjectSettings>()->SurfaceMapping = TSoftObjectPtr<UTeskuSurfaceMappingAsset>(FSoftObjectPath(TEXT("/Game/Gone/DA_Gone.DA_Gone")));
	const TSharedPtr<FJsonObject> Dangling = Result(TEXT("get_surface_mapping"), "{}");
	// The setting is still reported as written, so the user can see which path fails. The rest
	// reads as if there were no mapping, and "problem" tells the two cases apart.
	EXPECT_EQ(Utf8(Dangling->GetStringField(TEXT("setting"))), "/Game/Gone/DA_Gone.DA_Gone");
	EXPECT_TRUE(Dangling->TryGetField(TEXT("asset_path"))->IsNull());
	EXPECT_TRUE(Dangling->TryGetField(TEXT("default_surface_type"))->IsNull());
	EXPECT_EQ(Dangling->GetArrayField(TEXT("rules")).Num(), 0);
	EXPECT_EQ(Utf8(Dangling->GetStringField(TEXT("problem"))), "The project setting names a surface mapping that could not be loaded.");
}

TEST_F(FSimInfoToolTest, AnotherClassUnderTheMappingNameIsRefusedAndLeftAlone)
{
	NameSurfaces({{1, TEXT("Hardwood")}});
	// A physical material stands where the mapping asset would be made.
	UPhysicalMaterial* Squatter = NewPhysicalMaterial(TEXT("/Game/Tesku/Settings/DA_TeskuSurfaceMap"));
	const std::string Answer = Failure(TEXT("suggest_surface_mapping"), R"({"apply": true})");
	EXPECT_NE(Answer.find(R"("code":"name_taken")"), std::string::npos) << Answer;
	EXPECT_TRUE(IsValid(Squatter));
	// The object was neither deleted nor moved to another name to make room.
	EXPECT_EQ(Squatter->GetPackage()->GetName(), FString(TEXT("/Game/Tesku/Settings/DA_TeskuSurfaceMap")));
	// The refusal comes before the project setting is written, so the setting never points at an
	// asset of the wrong class.
	EXPECT_TRUE(UTeskuProjectSettings::Get().SurfaceMapping.IsNull());
}

TEST_F(FSimInfoToolTest, RegistersTheSimReadyCommandsOnce)
{
	// One row for each registered command. The rows are in alphabetical order, and the loop below
	// compares them by position, so a new command needs its row in the right place.
	struct FExpected
	{
		const TCHAR* Name;
		const char* Group;
		bool bMainThread;
		bool bLocalOnly;
		bool bReturnsJob;
		bool bUndoable;
		// Not a field of the command: FTeskuPolicy decides it. It does not follow from bLocalOnly
		// either, since suggest_surface_mapping is neither local-only nor allowed remotely.
		bool bRemote;
	};
	// The relay may run all but the one that writes project settings and the connection's own controls.
	const FExpected Expected[] = {
		{TEXT("apply_sim_ready"), "sim_ready", true, false, false, true, true},
		{TEXT("assign_data_layer"), "sim_ready", true, false, false, true, true},
		{TEXT("export_pcg_table"), "sim_ready", true, false, false, true, true},
		{TEXT("fetch_sim_info"), "sim_ready", true, false, true, false, true},
		{TEXT("get_surface_mapping"), "sim_ready", true, false, false, false, true},
		{TEXT("relay_connect"), "relay", true, true, false, false, false},
		{TEXT("relay_disconnect"), "relay", true, true, false, false, false},
		{TEXT("relay_state"), "relay", false, false, false, false, true},
		{TEXT("share_render"), "relay", false, false, false, false, true},
		{TEXT("sim_info"), "sim_ready", true, false, false, false, true},
		{TEXT("suggest_surface_mapping"), "sim_ready", true, false, false, false, false},
		{TEXT("validate_tesku_assets"), "sim_ready", true, false, false, false, true},
	};
	const TArray<FName> Names = FTeskuCommandRegistry::Get().Names();
	// An ASSERT, because the loop runs over Names and would read past the end of Expected if more
	// commands were registered.
	ASSERT_EQ(Names.Num(), (int32)UE_ARRAY_COUNT(Expected));
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		const FExpected& Row = Expected[Index];
		const std::string Name = Utf8(Row.Name);
		EXPECT_EQ(Utf8(Names[Index].ToString()), Name);
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Row.Name));
		// Also an ASSERT, as each check after it dereferences the command.
		ASSERT_NE(Command, nullptr) << Name;
		EXPECT_EQ(Utf8(Command->Group), Row.Group) << Name;
		EXPECT_EQ(Command->bMainThread, Row.bMainThread) << Name;
		EXPECT_EQ(Command->bLocalOnly, Row.bLocalOnly) << Name;
		EXPECT_EQ(Command->bReturnsJob, Row.bReturnsJob) << Name;
		EXPECT_EQ(Command->bUndoable, Row.bUndoable) << Name;
		EXPECT_EQ(FTeskuPolicy::IsRemoteAllowed(FName(Row.Name)), Row.bRemote) << Name;
	}
	// The schema is compared word for word, so a changed description fails here too. The J in the
	// raw string is needed because the text contains a closing bracket followed by a quote, which
	// would end a plain raw string.
	EXPECT_EQ(JsonText(FTeskuCommandRegistry::Get().Find(FName(TEXT("suggest_surface_mapping")))->Params),
		R"J({"type":"object","properties":{"apply":{"type":"boolean","description":"Write the rules and set the project setting (default false)"}},"additionalProperties":false})J");
	EXPECT_EQ(JsonText(FTeskuCommandRegistry::Get().Find(FName(TEXT("share_render")))->Params),
		R"J({"type":"object","properties":{"job_id":{"type":"string","description":"a job whose result names a render"},"name":{"type":"string","description":"render file name, with or without .png"},"upload":{"type":"boolean","description":"send it to the chat through the agent connection (default false)"},"preview_px":{"type":"integer","description":"preview long edge, default 512, 0 for none","minimum":0,"maximum":2048},"force":{"type":"boolean","description":"accepted for other clients; every upload sends the file again"}},"additionalProperties":false})J");
	// Registering a second time must not add entries: the count stays at the twelve rows above.
	FTeskuEditorCommands::RegisterSimInfo();
	FTeskuEditorCommands::RegisterSimReadyPolish();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), (int32)UE_ARRAY_COUNT(Expected));
}
