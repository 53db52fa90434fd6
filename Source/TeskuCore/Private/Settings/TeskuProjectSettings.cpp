/*
 * Defines the settings a whole project shares and how the editor shows them. The class table ties
 * each field to a config entry and its display rules, and code reads the values through Get(),
 * which returns the one default object. Edits made in the editor arrive at
 * PostEditChangeProperty(), which tells listeners of OnMaterialSettingsChanged() when a material
 * choice has changed. Copying the master material is handed to a hook that other code assigns.
 */
#include "Settings/TeskuProjectSettings.h"

#include "TeskuSurfaceMappingAsset.h"

namespace
{
	/** Saved to the project's shared config and shown in the settings view. */
	constexpr EPropertyFlags SharedSaved = CPF_Config | CPF_Edit;
}

// Empty until some other code assigns it, and CopyTeskuMasterIntoProject() allows for that.
TFunction<void()> UTeskuProjectSettings::CopyMasterHook;
// Also the fallback that ImportContentRoot() returns when the configured root is empty.
const TCHAR* const UTeskuProjectSettings::DefaultContentRoot = TEXT("/Game/Tesku");

// The text name of each property is its key in the config file, so renaming one leaves values
// already saved under the old name unread. ClampMin and ClampMax limit what is typed in the
// editor, not what a hand-edited config file holds, so code that uses these numbers cannot count
// on the range. EditCondition only disables the field: PhysicalMaterialClass keeps its value while
// bCreatePhysicalMaterials is off.
IMPLEMENT_CLASS(UTeskuProjectSettings,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku"));
	Class.Meta(TEXT("ToolTip"), TEXT("Tesku settings shared by everyone on this project: where imports go, how they are built, and which materials they use."));
	Class.Property(TEXT("ContentRoot"), &ThisClass::ContentRoot, SharedSaved).Meta(TEXT("Category"), TEXT("Content")).Meta(TEXT("DisplayName"), TEXT("Content root"));
	Class.Property(TEXT("bAllowControlServer"), &ThisClass::bAllowControlServer, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Agents")).Meta(TEXT("DisplayName"), TEXT("Allow control server"));
	Class.Property(TEXT("bAutoSaveImportedAssets"), &ThisClass::bAutoSaveImportedAssets, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Auto-save imported assets"));
	Class.Property(TEXT("bSpawnOnImport"), &ThisClass::bSpawnOnImport, SharedSaved).Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Spawn on import"));
	Class.Property(TEXT("bSetGroundOnImport"), &ThisClass::bSetGroundOnImport, SharedSaved).Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Set on ground"));
	Class.Property(TEXT("bKeepPartsOnImport"), &ThisClass::bKeepPartsOnImport, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Keep an asset's parts separate"));
	Class.Property(TEXT("NaniteTriangleThreshold"), &ThisClass::NaniteTriangleThreshold, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Nanite triangle threshold")).Meta(TEXT("ClampMin"), TEXT("0"));
	Class.Property(TEXT("bGenerateLightmapUVs"), &ThisClass::bGenerateLightmapUVs, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Generate lightmap UVs"));
	Class.Property(TEXT("MaxTextureSize"), &ThisClass::MaxTextureSize, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Max texture size")).Meta(TEXT("ClampMin"), TEXT("0"));
	Class.Property(TEXT("bPackOrm"), &ThisClass::bPackOrm, SharedSaved).Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Pack ORM texture"));
	Class.Property(TEXT("CollisionMode"), &ThisClass::CollisionMode, SharedSaved).Meta(TEXT("Category"), TEXT("Physics")).Meta(TEXT("DisplayName"), TEXT("Collision"));
	Class.Property(TEXT("bCreatePhysicalMaterials"), &ThisClass::bCreatePhysicalMaterials, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Physics")).Meta(TEXT("DisplayName"), TEXT("Create physical materials"));
	Class.Property(TEXT("PhysicalMaterialClass"), &ThisClass::PhysicalMaterialClass, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Physics")).Meta(TEXT("DisplayName"), TEXT("Physical material class"))
		.Meta(TEXT("MetaClass"), TEXT("/Script/PhysicsCore.PhysicalMaterial")).Meta(TEXT("EditCondition"), TEXT("bCreatePhysicalMaterials"));
	Class.Property(TEXT("HollowDensityFactor"), &ThisClass::HollowDensityFactor, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Physics")).Meta(TEXT("DisplayName"), TEXT("Hollow density factor"))
		.Meta(TEXT("ClampMin"), TEXT("0.0")).Meta(TEXT("ClampMax"), TEXT("1.0"));
	Class.Property(TEXT("bUpdateSearchDataOnStartup"), &ThisClass::bUpdateSearchDataOnStartup, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Search")).Meta(TEXT("DisplayName"), TEXT("Update search data on startup"));
	Class.Property(TEXT("bMergeRetexturesIntoLooks"), &ThisClass::bMergeRetexturesIntoLooks, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Import")).Meta(TEXT("DisplayName"), TEXT("Merge retextures into looks"));
	Class.Property(TEXT("bAddGameplayTags"), &ThisClass::bAddGameplayTags, SharedSaved).Meta(TEXT("Category"), TEXT("Metadata")).Meta(TEXT("DisplayName"), TEXT("Add gameplay tags"));
	Class.Property(TEXT("SurfaceMapping"), &ThisClass::SurfaceMapping, SharedSaved).Meta(TEXT("Category"), TEXT("Physics")).Meta(TEXT("DisplayName"), TEXT("Surface mapping"));
	Class.Property(TEXT("StylePresets"), &ThisClass::StylePresets, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Prompts")).Meta(TEXT("DisplayName"), TEXT("Style presets")).Meta(TEXT("TitleProperty"), TEXT("Name"));
	Class.Property(TEXT("ParentMaterial"), &ThisClass::ParentMaterial, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Materials")).Meta(TEXT("DisplayName"), TEXT("Parent material")).Meta(TEXT("AllowedClasses"), TEXT("/Script/Engine.MaterialInterface"));
	Class.Property(TEXT("DisplacedParentMaterial"), &ThisClass::DisplacedParentMaterial, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Materials")).Meta(TEXT("DisplayName"), TEXT("Parent material, displaced"))
		.Meta(TEXT("AllowedClasses"), TEXT("/Script/Engine.MaterialInterface"));
	Class.Property(TEXT("AtlasParentMaterial"), &ThisClass::AtlasParentMaterial, SharedSaved)
		.Meta(TEXT("Category"), TEXT("Materials")).Meta(TEXT("DisplayName"), TEXT("Parent material, atlas"))
		.Meta(TEXT("AllowedClasses"), TEXT("/Script/Engine.MaterialInterface"));
	Class.Property(TEXT("ParameterNames"), &ThisClass::ParameterNames, SharedSaved).Meta(TEXT("Category"), TEXT("Materials")).Meta(TEXT("DisplayName"), TEXT("Parameter names"));
)

UTeskuProjectSettings::UTeskuProjectSettings() = default;

// Defined here, where the surface mapping asset's header is included, so the members are destroyed
// with that type complete.
UTeskuProjectSettings::~UTeskuProjectSettings() = default;

// Returns the class default object, the one instance that config values are loaded into. Callers
// hold a reference to live settings, so a later edit shows through it; copy a value that must stay
// fixed during a longer job.
const UTeskuProjectSettings& UTeskuProjectSettings::Get()
{
	const UTeskuProjectSettings* Settings = GetDefault<UTeskuProjectSettings>();
	check(Settings);
	return *Settings;
}

// Gives the import root without trailing slashes, so callers can append "/Name" without doubling
// the separator. "/Game/Props//" gives "/Game/Props", while both "" and "/" end up empty and give
// "/Game/Tesku".
FString UTeskuProjectSettings::ImportContentRoot() const
{
	FString Root = ContentRoot;
	// RemoveFromEnd() returns true as long as it removed a slash, so the empty body is enough to
	// strip them all.
	while (Root.RemoveFromEnd(TEXT("/"))) {}
	return Root.IsEmpty() ? FString(DefaultContentRoot) : Root;
}

// One event for the whole process, created on first use so that a listener can bind before any
// settings object has been asked for. The broadcast carries no values; listeners read the new ones
// from Get().
TMulticastDelegate<void()>& UTeskuProjectSettings::OnMaterialSettingsChanged()
{
	static TMulticastDelegate<void()> Event;
	return Event;
}

// With no hook assigned the call does nothing and reports nothing.
void UTeskuProjectSettings::CopyTeskuMasterIntoProject()
{
	if (CopyMasterHook) { CopyMasterHook(); }
}

// Runs for edits that raise a property change event; code that assigns a field directly must
// broadcast for itself if listeners need to know.
void UTeskuProjectSettings::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	Super::PostEditChangeProperty(PropertyChangedEvent);
	// The member property, so that an edit inside ParameterNames counts as a change of it.
	const FName MemberName = PropertyChangedEvent.GetMemberPropertyName();
	// A new material setting has to be added to this list, or its edits will go unannounced.
	// GET_MEMBER_NAME_CHECKED makes the build fail if a listed field is renamed.
	if (MemberName == GET_MEMBER_NAME_CHECKED(UTeskuProjectSettings, ParentMaterial)
		|| MemberName == GET_MEMBER_NAME_CHECKED(UTeskuProjectSettings, DisplacedParentMaterial)
		|| MemberName == GET_MEMBER_NAME_CHECKED(UTeskuProjectSettings, AtlasParentMaterial)
		|| MemberName == GET_MEMBER_NAME_CHECKED(UTeskuProjectSettings, ParameterNames))
	{
		OnMaterialSettingsChanged().Broadcast();
	}
}

// Container, category and section together place the page in the settings window. UTeskuSettings
// uses the same category and section, so the container "Project" is what keeps the two pages
// apart.
FName UTeskuProjectSettings::GetContainerName() const
{
	return FName(TEXT("Project"));
}

FName UTeskuProjectSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

FName UTeskuProjectSettings::GetSectionName() const
{
	return FName(TEXT("Tesku"));
}
