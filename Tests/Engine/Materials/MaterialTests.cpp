// Materials: expression graphs and their links, parameters with defaults, instance chains with
// overrides looked up nearest first, dynamic instances, and all of it through save and load.
#include "Components/StaticMeshComponent.h"
#include "Engine/Texture2D.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "MaterialTestSupport.h"
#include "Misc/FileHelper.h"
#include "Testing/PackageTesting.h"

namespace
{
	// Makes a node owned by the material, so that it is saved in the material's package, and
	// registers it with AddExpression. Links are left to the caller. The position is stored so
	// that the reload test can compare it.
	template <class T>
	T* AddNode(UMaterial* Material, int32 X, int32 Y)
	{
		T* Node = NewObject<T>(Material, NAME_None, RF_Transactional);
		Node->MaterialExpressionEditorX = X;
		Node->MaterialExpressionEditorY = Y;
		Material->AddExpression(Node);
		return Node;
	}

	// Reduces parameter infos to their names, keeping their order, so that a whole list can be
	// compared in one expectation.
	TArray<FName> Names(const TArray<FMaterialParameterInfo>& Infos)
	{
		TArray<FName> Result;
		for (const FMaterialParameterInfo& Info : Infos) { Result.Add(Info.Name); }
		return Result;
	}

	// Direct pointers to the nodes of the test graph, which save the tests from searching the
	// expressions. They do not own the nodes and must not be used after Reload, which unloads the
	// packages the nodes live in.
	struct FTestGraph
	{
		UMaterial* Material = nullptr;
		UMaterialExpressionTextureSampleParameter2D* BaseColor = nullptr;
		UMaterialExpressionVectorParameter* Tint = nullptr;
		UMaterialExpressionMultiply* Product = nullptr;
		UMaterialExpressionScalarParameter* Roughness = nullptr;
		UMaterialExpressionStaticSwitchParameter* UseMap = nullptr;
	};

	/** Base colour = BaseColor.RGB x Tint; roughness = UseMap ? BaseColor.G : Roughness. */
	FTestGraph MakeGraph(UMaterial* Material, UTexture* Texture)
	{
		FTestGraph Graph;
		Graph.Material = Material;
		Graph.BaseColor = AddNode<UMaterialExpressionTextureSampleParameter2D>(Material, -900, -500);
		Graph.BaseColor->ParameterName = TEXT("BaseColor");
		Graph.BaseColor->Texture = Texture;
		Graph.Tint = AddNode<UMaterialExpressionVectorParameter>(Material, -900, -300);
		Graph.Tint->ParameterName = TEXT("BaseColorTint");
		// White leaves the texture's colour unchanged in the product, and differs from the tint
		// that the instance test sets, so default and override can be told apart.
		Graph.Tint->DefaultValue = FLinearColor(1, 1, 1, 1);
		Graph.Product = AddNode<UMaterialExpressionMultiply>(Material, -500, -450);
		Graph.Product->A.Connect(0, Graph.BaseColor);
		Graph.Product->B.Connect(0, Graph.Tint);
		// The material's own inputs are linked like node inputs: the product's first output feeds
		// base colour.
		Material->GetExpressionInputForProperty(MP_BaseColor)->Connect(0, Graph.Product);
		Graph.Roughness = AddNode<UMaterialExpressionScalarParameter>(Material, -700, 100);
		Graph.Roughness->ParameterName = TEXT("Roughness");
		Graph.Roughness->DefaultValue = 0.5f;
		Graph.UseMap = AddNode<UMaterialExpressionStaticSwitchParameter>(Material, -450, 100);
		Graph.UseMap->ParameterName = TEXT("UseMap");
		// The first argument of Connect is the output index. On the texture sample, 0 is RGB and 2
		// is the green channel, as the link test confirms by name.
		Graph.UseMap->A.Connect(2, Graph.BaseColor);
		Graph.UseMap->B.Connect(0, Graph.Roughness);
		Material->GetExpressionInputForProperty(MP_Roughness)->Connect(0, Graph.UseMap);
		return Graph;
	}
}

using FMaterialTest = FMaterialSuiteTest;

// Builds the graph without a texture, then checks the links, the parameter lists, value lookups
// and finally the removal of a node that is linked into the graph.
TEST_F(FMaterialTest, LinksCarryTheirOutputsChannelsAndTheParametersAreListedOncePerName)
{
	UMaterial* Material = NewAsset<UMaterial>(TEXT("/Game/Materials/M_Graph"));
	const FTestGraph Graph = MakeGraph(Material, nullptr);

	const FExpressionInput* Base = Material->GetExpressionInputForProperty(MP_BaseColor);
	ASSERT_TRUE(Base->IsConnected());
	EXPECT_EQ(Base->Expression, Graph.Product);
	EXPECT_EQ(Graph.Product->A.GetConnectedOutput()->OutputName, FName(TEXT("RGB")));
	// Connecting to an output also copies its channel mask: R, G and B are 1 and A is 0, which
	// adds up to 3.
	EXPECT_EQ(Graph.Product->A.MaskR + Graph.Product->A.MaskG + Graph.Product->A.MaskB + Graph.Product->A.MaskA, 3) << "RGB: three channels";
	EXPECT_EQ(Graph.UseMap->A.GetConnectedOutput()->OutputName, FName(TEXT("G")));
	EXPECT_EQ(Graph.UseMap->GetInputName(0), FName(TEXT("True")));
	// Not every property has an input to link, so callers must be ready for null here.
	EXPECT_EQ(Material->GetExpressionInputForProperty(MP_ShadingModel), nullptr);

	// A second node of a name already listed is the same parameter.
	UMaterialExpressionScalarParameter* Twin = AddNode<UMaterialExpressionScalarParameter>(Material, 0, 0);
	// FName compares without case, so this is the same name as the first node's "Roughness", while
	// the default of 0.9 makes it visible if the wrong node were used.
	Twin->ParameterName = TEXT("roughness");
	Twin->DefaultValue = 0.9f;
	TArray<FMaterialParameterInfo> Infos;
	TArray<FGuid> Ids;
	Material->GetAllScalarParameterInfo(Infos, Ids);
	EXPECT_EQ(Names(Infos), TArray<FName>({TEXT("Roughness")}));
	ASSERT_EQ(Ids.Num(), 1);
	// The twin adds neither an entry nor an id: the listed id is that of the node added first.
	EXPECT_EQ(Ids[0], Graph.Roughness->MaterialExpressionGuid);
	// The same two arrays are passed to each query. The expected single names show that a query
	// replaces what the previous one left in them.
	Material->GetAllVectorParameterInfo(Infos, Ids);
	EXPECT_EQ(Names(Infos), TArray<FName>({TEXT("BaseColorTint")}));
	Material->GetAllTextureParameterInfo(Infos, Ids);
	EXPECT_EQ(Names(Infos), TArray<FName>({TEXT("BaseColor")}));
	Material->GetAllStaticSwitchParameterInfo(Infos, Ids);
	EXPECT_EQ(Names(Infos), TArray<FName>({TEXT("UseMap")}));

	float Value = 0.0f;
	EXPECT_TRUE(Material->GetScalarParameterValue(FMaterialParameterInfo(TEXT("ROUGHNESS")), Value)) << "names ignore case";
	EXPECT_FLOAT_EQ(Value, 0.5f) << "the first node of the name gives the default";
	// The last argument asks for overrides only. A base material holds defaults, so the lookup
	// that has just succeeded now fails.
	EXPECT_FALSE(Material->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Roughness")), Value, true)) << "a material overrides nothing";
	EXPECT_FALSE(Material->GetScalarParameterValue(FMaterialParameterInfo(TEXT("BaseColorTint")), Value)) << "a colour is no scalar";

	// Removing a node removes every link to it.
	Material->RemoveExpression(Graph.Product);
	// The product fed base colour, so that input must come back unconnected and not keep a pointer
	// to the removed node.
	EXPECT_FALSE(Material->GetExpressionInputForProperty(MP_BaseColor)->IsConnected());
	EXPECT_FALSE(Material->GetExpressions().Contains(Graph.Product));
	// Base colour now has no link, which is still a valid material and must compile without
	// errors.
	Material->ForceRecompileForRendering();
	EXPECT_TRUE(Material->GetCompileErrors().IsEmpty());
}

// Builds the chain MI_Child, MI_Parent, M_Base with different overrides at each level, saves and
// reloads it, and then checks the graph and the looked-up values on the loaded objects.
TEST_F(FMaterialTest, AGraphWithParametersAndAnInstanceChainSurviveSaveAndLoad)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_White"));
	const uint8 Pixel[4] = {255, 255, 255, 255};
	// One BGRA8 pixel takes four bytes, exactly the size of the array. The second texture is given
	// no data, because only its identity matters here.
	Texture->Source.Init(1, 1, 1, 1, TSF_BGRA8, Pixel);
	UTexture2D* Other = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Other"));
	Other->Source.Init(2, 2, 1, 1, TSF_BGRA8);

	UMaterial* Material = NewAsset<UMaterial>(TEXT("/Game/Materials/M_Base"));
	MakeGraph(Material, Texture);
	Material->TwoSided = true;
	Material->BlendMode = BLEND_Masked;
	bool bNeedsRecompile = false;
	EXPECT_TRUE(Material->SetMaterialUsage(bNeedsRecompile, MATUSAGE_Nanite));
	EXPECT_TRUE(bNeedsRecompile);
	// The flag was true before this call, so reading false afterwards shows that the call writes
	// it in both cases.
	Material->SetMaterialUsage(bNeedsRecompile, MATUSAGE_Nanite);
	EXPECT_FALSE(bNeedsRecompile) << "already used so";

	UMaterialInstanceConstant* Parent = NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials/MI_Parent"));
	Parent->SetParentEditorOnly(Material);
	// Each override sits on one level only: roughness and texture on the parent, tint and switch
	// on the child. A value read from the child therefore shows which level it came from.
	Parent->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), 0.25f);
	Parent->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), Other);
	UMaterialInstanceConstant* Child = NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials/MI_Child"));
	Child->SetParentEditorOnly(Parent);
	Child->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColorTint")), FLinearColor(0.5f, 0.25f, 1.0f, 1.0f));
	Child->SetStaticSwitchParameterValueEditorOnly(FMaterialParameterInfo(TEXT("UseMap")), true);
	// Called after the switch has been set, since a static switch selects a shader permutation and
	// is not a plain run-time value.
	Child->UpdateStaticPermutation();

	// All five assets are saved, because the child reaches the others through its parent, the
	// graph and the texture override. After this call only pointers obtained from the loaded child
	// are used.
	UMaterialInstanceConstant* Loaded = Reload<UMaterialInstanceConstant>({Texture, Other, Material, Parent, Child}, TEXT("/Game/Materials/MI_Child.MI_Child"));
	ASSERT_NE(Loaded, nullptr);
	UMaterialInstanceConstant* LoadedParent = Cast<UMaterialInstanceConstant>(Loaded->Parent);
	ASSERT_NE(LoadedParent, nullptr);
	UMaterial* LoadedMaterial = Loaded->GetMaterial();
	ASSERT_NE(LoadedMaterial, nullptr);
	EXPECT_EQ(LoadedMaterial->GetPathName(), TEXT("/Game/Materials/M_Base.M_Base"));
	EXPECT_TRUE(LoadedMaterial->TwoSided);
	EXPECT_EQ(LoadedMaterial->BlendMode, BLEND_Masked);
	EXPECT_TRUE(LoadedMaterial->bUsedWithNanite);

	// The graph: nodes, positions and links.
	ASSERT_EQ(LoadedMaterial->GetExpressions().Num(), 5);
	// The five nodes are those of MakeGraph. The walk starts at the material's input, so it also
	// proves that the link itself was restored.
	const UMaterialExpression* Product = LoadedMaterial->GetExpressionInputForProperty(MP_BaseColor)->Expression;
	ASSERT_NE(Product, nullptr);
	EXPECT_TRUE(Product->IsA<UMaterialExpressionMultiply>());
	// The position that MakeGraph gave the multiply node.
	EXPECT_EQ(Product->MaterialExpressionEditorX, -500);
	EXPECT_EQ(Product->MaterialExpressionEditorY, -450);
	// The node's pointer back to its material must lead to the loaded object, not to the one that
	// was unloaded.
	EXPECT_EQ(Product->Material, LoadedMaterial);
	const auto* Sample = Cast<UMaterialExpressionTextureSampleParameter2D>(static_cast<const UMaterialExpressionMultiply*>(Product)->A.Expression);
	ASSERT_NE(Sample, nullptr);
	EXPECT_EQ(Sample->ParameterName, FName(TEXT("BaseColor")));
	ASSERT_NE(Sample->Texture, nullptr);
	EXPECT_EQ(Sample->Texture->GetPathName(), TEXT("/Game/Textures/T_White.T_White"));
	const auto* Switch = Cast<UMaterialExpressionStaticSwitchParameter>(LoadedMaterial->GetExpressionInputForProperty(MP_Roughness)->Expression);
	ASSERT_NE(Switch, nullptr);
	// Both paths must end at the same sample node. A separate copy for each link would pass the
	// name checks but fail here.
	EXPECT_EQ(Switch->A.Expression, Sample);
	// The output index has to be saved with the link: with 0 the switch would read RGB instead of
	// green.
	EXPECT_EQ(Switch->A.OutputIndex, 2);
	LoadedMaterial->ForceRecompileForRendering();
	EXPECT_TRUE(LoadedMaterial->GetCompileErrors().IsEmpty());

	// Values: the nearest override along the chain, then the material's default.
	float Scalar = 0.0f;
	FLinearColor Colour;
	UTexture* Tex = nullptr;
	bool bSwitch = false;
	FGuid Guid;
	// The child has no roughness of its own, so the search goes on to the parent and stops at 0.25
	// before it reaches the material's default of 0.5.
	EXPECT_TRUE(Loaded->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Roughness")), Scalar));
	EXPECT_FLOAT_EQ(Scalar, 0.25f) << "from the parent instance";
	EXPECT_TRUE(Loaded->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Roughness")), Scalar, true)) << "a parent's override is an override";
	EXPECT_TRUE(Loaded->GetVectorParameterValue(FMaterialParameterInfo(TEXT("BaseColorTint")), Colour));
	EXPECT_TRUE(Colour.Equals(FLinearColor(0.5f, 0.25f, 1.0f, 1.0f)));
	EXPECT_TRUE(LoadedParent->GetVectorParameterValue(FMaterialParameterInfo(TEXT("BaseColorTint")), Colour));
	EXPECT_TRUE(Colour.Equals(FLinearColor(1, 1, 1, 1))) << "the parent falls back to the default";
	// The same lookup that has just returned white fails when only overrides count, because
	// neither the parent nor the material above it overrides the tint.
	EXPECT_FALSE(LoadedParent->GetVectorParameterValue(FMaterialParameterInfo(TEXT("BaseColorTint")), Colour, true));
	EXPECT_TRUE(Loaded->GetTextureParameterValue(FMaterialParameterInfo(TEXT("BaseColor")), Tex));
	ASSERT_NE(Tex, nullptr);
	// The parent's override wins over T_White, which the graph's own node still refers to.
	EXPECT_EQ(Tex->GetName(), TEXT("T_Other"));
	EXPECT_TRUE(Loaded->GetStaticSwitchParameterValue(FMaterialParameterInfo(TEXT("UseMap")), bSwitch, Guid));
	EXPECT_TRUE(bSwitch);
	// The child's override must not leak upwards: the parent still reads the material's default.
	EXPECT_TRUE(LoadedParent->GetStaticSwitchParameterValue(FMaterialParameterInfo(TEXT("UseMap")), bSwitch, Guid));
	EXPECT_FALSE(bSwitch) << "the default";
	// The name alone does not identify a parameter. The same name tied to layer 0 is a different
	// one and is not found.
	EXPECT_FALSE(Loaded->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Roughness"), LayerParameter, 0), Scalar)) << "no layer has it";
	// The instances set neither property, so both values come from the base material.
	EXPECT_TRUE(Loaded->IsTwoSided());
	EXPECT_EQ(Loaded->GetBlendMode(), BLEND_Masked);

	// The lists are the base material's, whatever the instance overrides.
	TArray<FMaterialParameterInfo> Infos;
	TArray<FGuid> Ids;
	Loaded->GetAllScalarParameterInfo(Infos, Ids);
	EXPECT_EQ(Names(Infos), TArray<FName>({TEXT("Roughness")}));
	Loaded->GetAllStaticSwitchParameterInfo(Infos, Ids);
	EXPECT_EQ(Names(Infos), TArray<FName>({TEXT("UseMap")}));
	TArray<UTexture*> Used;
	Loaded->GetUsedTextures(Used);
	// Two textures are expected although BaseColor resolves to just one of them, T_Other. The test
	// checks the count, not which textures are listed.
	EXPECT_EQ(Used.Num(), 2);
}

// Follows the state id through creation, recompiling, editing and reloading, and then through a
// file in which the id cannot be found.
TEST_F(FMaterialTest, TheStateIdChangesWithEveryRecompileAndIsKeptBySaveAndLoad)
{
	UMaterial* Material = NewAsset<UMaterial>(TEXT("/Game/Materials/M_State"));
	UMaterial* Twin = NewAsset<UMaterial>(TEXT("/Game/Materials/M_Twin"));
	ASSERT_TRUE(Material->StateId.IsValid());
	// Two materials made in the same way must still have different ids.
	EXPECT_NE(Material->StateId, Twin->StateId);

	const FGuid Made = Material->StateId;
	Material->MarkPackageDirty();
	EXPECT_EQ(Material->StateId, Made) << "only a recompile is a new state";
	Material->ForceRecompileForRendering();
	const FGuid Recompiled = Material->StateId;
	EXPECT_NE(Recompiled, Made);
	Material->TwoSided = true;
	// The changed property takes effect through PostEditChange, which is expected to recompile and
	// so to give a new id.
	Material->PostEditChange();
	EXPECT_NE(Material->StateId, Recompiled) << "an edit recompiles";

	// Kept as text, because Reload unloads the material that the id is read from.
	const FString Kept = Material->StateId.ToString();
	UMaterial* Loaded = Reload<UMaterial>({Material}, TEXT("/Game/Materials/M_State.M_State"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->StateId.ToString(), Kept);

	// A package saved before materials kept a state: every load gives it the same one.
	const FString Filename = FPaths::Combine(Project.Path(), TEXT("Content/Materials/M_State.uasset"));
	FString Text;
	// The two assertions guard the replacement below: if the entry were not in the text, Replace
	// would change nothing and the test would say little about missing ids.
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(Filename, Text));
	ASSERT_TRUE(Text.Contains(TEXT("\"StateId\"")));
	// An entry of an unknown name is skipped on load, as an old package's missing one would be.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text.Replace(TEXT("\"StateId\""), TEXT("\"StateIdOfNothing\"")), *Filename));
	FString States[2];
	for (FString& State : States)
	{
		// Unloading at the start of each pass makes LoadObject read the file again. Otherwise the
		// second pass could return the object already in memory and the ids would be equal for no
		// good reason.
		UE::Testing::UnloadPackages();
		const UMaterial* Old = LoadObject<UMaterial>(nullptr, TEXT("/Game/Materials/M_State.M_State"));
		ASSERT_NE(Old, nullptr);
		ASSERT_TRUE(Old->StateId.IsValid());
		State = Old->StateId.ToString();
	}
	EXPECT_EQ(States[0], States[1]);
	// Differing from the saved id shows that the renamed entry really was ignored.
	EXPECT_NE(States[0], Kept);
}

// The material has no nodes at all, so the test also shows that an instance stores overrides its
// parent does not declare.
TEST_F(FMaterialTest, InstanceOverridesKeepTheOrderTheyWereSetInThroughSaveAndLoad)
{
	UMaterial* Material = NewAsset<UMaterial>(TEXT("/Game/Materials/M_Order"));
	UMaterialInstanceConstant* Instance = NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials/MI_Order"));
	Instance->SetParentEditorOnly(Material);
	// The order Zeta, Alpha, Mid is neither alphabetical nor its reverse, so sorting in either
	// direction during save or load would be noticed.
	for (const TCHAR* Name : {TEXT("Zeta"), TEXT("Alpha"), TEXT("Mid")}) { Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(Name), 1.0f); }
	// Setting Zeta again must change the existing entry to 2.0 and not add a fourth one or move it
	// to the end.
	Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Zeta")), 2.0f);
	Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Tint")), FLinearColor::Red);
	Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Base")), FLinearColor::Blue);

	const UMaterialInstanceConstant* Loaded = Reload<UMaterialInstanceConstant>({Material, Instance}, TEXT("/Game/Materials/MI_Order.MI_Order"));
	ASSERT_NE(Loaded, nullptr);
	TArray<FName> Scalars;
	for (const FScalarParameterValue& Value : Loaded->ScalarParameterValues) { Scalars.Add(Value.ParameterInfo.Name); }
	EXPECT_EQ(Scalars, TArray<FName>({TEXT("Zeta"), TEXT("Alpha"), TEXT("Mid")})) << "setting one again keeps its place";
	ASSERT_EQ(Loaded->VectorParameterValues.Num(), 2);
	EXPECT_EQ(Loaded->VectorParameterValues[0].ParameterInfo.Name, FName(TEXT("Tint")));
	// Index 0 holds the second value, so the update was made in place and survived the reload.
	EXPECT_FLOAT_EQ(Loaded->ScalarParameterValues[0].ParameterValue, 2.0f);
}

// Lookups climb from parent to parent, so a loop would leave them without an end. A refused parent
// must leave the current one untouched.
TEST_F(FMaterialTest, AParentThatWouldMakeTheChainLoopIsRefused)
{
	UMaterial* Material = NewAsset<UMaterial>(TEXT("/Game/Materials/M_Loop"));
	UMaterialInstanceConstant* A = NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials/MI_A"));
	UMaterialInstanceConstant* B = NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials/MI_B"));
	A->SetParentEditorOnly(Material);
	B->SetParentEditorOnly(A);
	// B already has A as its parent, so accepting this would give A, B, A and so on.
	A->SetParentEditorOnly(B);
	EXPECT_EQ(A->Parent, Material) << "B is A's child";
	// The shortest loop: an instance as its own parent.
	A->SetParentEditorOnly(A);
	EXPECT_EQ(A->Parent, Material);
	// The refused calls must not have harmed the chain: B still reaches the material through A.
	EXPECT_EQ(B->GetMaterial(), Material);
	EXPECT_TRUE(B->IsChildOf(Material));
	// The relation runs upwards only; a parent is no child of its own child.
	EXPECT_FALSE(A->IsChildOf(B));

	// An instance without a parent has no material, and lookups find nothing.
	UMaterialInstanceConstant* Orphan = NewAsset<UMaterialInstanceConstant>(TEXT("/Game/Materials/MI_Orphan"));
	float Value = 0.0f;
	EXPECT_EQ(Orphan->GetMaterial(), nullptr);
	EXPECT_FALSE(Orphan->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Any")), Value));
	// An override needs neither a parent nor a declared parameter, so the lookup that failed above
	// now succeeds.
	Orphan->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Any")), 2.0f);
	EXPECT_TRUE(Orphan->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Any")), Value)) << "its own override is still there";
	Orphan->ClearParameterValuesEditorOnly();
	EXPECT_TRUE(Orphan->ScalarParameterValues.IsEmpty());
}

// Follows a dynamic instance from its creation in a component's slot through saving with that
// component, and ends with one that belongs to no component.
TEST_F(FMaterialTest, ADynamicInstanceOnAComponentOverridesItsSlotAndIsSavedWithIt)
{
	UMaterial* Material = NewAsset<UMaterial>(TEXT("/Game/Materials/M_Shape"));
	UMaterialExpressionVectorParameter* Color = AddNode<UMaterialExpressionVectorParameter>(Material, 0, 0);
	Color->ParameterName = TEXT("Color");
	Color->DefaultValue = FLinearColor(1, 1, 1, 1);
	// Without a parent material no instance is made, and the caller gets null.
	EXPECT_EQ(UMaterialInstanceDynamic::Create(nullptr, nullptr), nullptr);

	UPackage* Package = CreatePackage(TEXT("/Game/Props/Holder"));
	// The component is placed directly in the package with public and standalone flags, so that
	// SaveAsset can save it as the package's main object.
	UStaticMeshComponent* Component = NewObject<UStaticMeshComponent>(Package, FName(TEXT("Holder")), RF_Public | RF_Standalone);
	Component->SetMaterial(0, Material);
	UMaterialInstanceDynamic* Dynamic = Component->CreateDynamicMaterialInstance(0);
	ASSERT_NE(Dynamic, nullptr);
	// Being owned by the component puts the instance in the component's package, which is why it
	// can be saved with it.
	EXPECT_EQ(Dynamic->GetOuter(), Component);
	EXPECT_EQ(Component->GetMaterial(0), Dynamic);
	// A second call returns the instance already in the slot, so values set on it earlier are not
	// lost.
	EXPECT_EQ(Component->CreateDynamicMaterialInstance(0), Dynamic) << "the slot already has one";
	Dynamic->SetVectorParameterValue(TEXT("Color"), FLinearColor(1, 0, 0, 1));
	EXPECT_TRUE(Dynamic->K2_GetVectorParameterValue(TEXT("Color")).Equals(FLinearColor(1, 0, 0, 1)));
	// This getter has no way to report failure: an unknown name gives black, which looks the same
	// as a parameter set to black.
	EXPECT_TRUE(Dynamic->K2_GetVectorParameterValue(TEXT("Missing")).Equals(FLinearColor::Black));

	// The dynamic instance is not listed for saving. It has to come along inside the component's
	// package.
	UStaticMeshComponent* Loaded = Reload<UStaticMeshComponent>({Material, Component}, TEXT("/Game/Props/Holder.Holder"));
	ASSERT_NE(Loaded, nullptr);
	auto* LoadedDynamic = Cast<UMaterialInstanceDynamic>(Loaded->GetMaterial(0));
	ASSERT_NE(LoadedDynamic, nullptr);
	EXPECT_EQ(LoadedDynamic->GetMaterial()->GetName(), TEXT("M_Shape"));
	EXPECT_TRUE(LoadedDynamic->K2_GetVectorParameterValue(TEXT("Color")).Equals(FLinearColor(1, 0, 0, 1)));

	// A dynamic instance made without an outer is transient.
	UMaterialInstanceDynamic* Loose = UMaterialInstanceDynamic::Create(LoadedDynamic->GetMaterial(), nullptr);
	ASSERT_NE(Loose, nullptr);
	// Transient objects are left out of saving, unlike the instance above that lives in its
	// component.
	EXPECT_TRUE(Loose->HasAnyFlags(RF_Transient));
	// Loose starts with only the material's white default, so reading red afterwards shows that
	// the override was copied.
	Loose->CopyParameterOverrides(LoadedDynamic);
	EXPECT_TRUE(Loose->K2_GetVectorParameterValue(TEXT("Color")).Equals(FLinearColor(1, 0, 0, 1)));
}
