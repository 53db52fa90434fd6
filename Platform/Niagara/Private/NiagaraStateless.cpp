// The lightweight emitter, its modules, the renderers and the distributions, with their tables.
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "NiagaraEmitter.h"
#include "NiagaraEmitterHandle.h"
#include "NiagaraMeshRendererProperties.h"
#include "NiagaraSpriteRendererProperties.h"
#include "Stateless/Modules/NiagaraStatelessModule_AddVelocity.h"
#include "Stateless/Modules/NiagaraStatelessModule_Drag.h"
#include "Stateless/Modules/NiagaraStatelessModule_GravityForce.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitialMeshOrientation.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitializeParticle.h"
#include "Stateless/Modules/NiagaraStatelessModule_MeshRotationRate.h"
#include "Stateless/Modules/NiagaraStatelessModule_ScaleColor.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessEmitter.h"
#include "Stateless/NiagaraStatelessModule.h"
#include "UObject/PropertyTable.h"

// Builds the reflection tables that tie text names to the enum values, struct fields and class
// properties of lightweight emitters, their modules, renderers and distributions. Struct tables do
// not inherit, so a macro repeats the three shared distribution fields in each one: a float range,
// for example, lists Mode, ParameterBinding and ValuesTimeRange, then its own Min and Max. The
// macro relies on ThisStruct, which each table resolves to its own type, and is undefined after
// the last distribution. A field added to the distribution base belongs in that macro, while one
// added to a single distribution belongs in that struct's table. The mesh renderer's constructors
// follow the tables.
IMPLEMENT_ENUM(ENiagaraDistributionMode, TEXT("/Script/Niagara"),
	{ENiagaraDistributionMode::Array, TEXT("Array")},
	{ENiagaraDistributionMode::Binding, TEXT("Binding")},
	{ENiagaraDistributionMode::UniformConstant, TEXT("UniformConstant")},
	{ENiagaraDistributionMode::NonUniformConstant, TEXT("NonUniformConstant")},
	{ENiagaraDistributionMode::UniformRange, TEXT("UniformRange")},
	{ENiagaraDistributionMode::NonUniformRange, TEXT("NonUniformRange")},
)
IMPLEMENT_ENUM(ENiagaraEmitterMode, TEXT("/Script/Niagara"),
	{ENiagaraEmitterMode::Standard, TEXT("Standard")},
	{ENiagaraEmitterMode::Stateless, TEXT("Stateless")},
)
IMPLEMENT_ENUM(ENiagaraStatelessSpawnInfoType, TEXT("/Script/Niagara"),
	{ENiagaraStatelessSpawnInfoType::Burst, TEXT("Burst")},
	{ENiagaraStatelessSpawnInfoType::Rate, TEXT("Rate")},
)
IMPLEMENT_ENUM(ENiagaraStatelessMeshOrientation, TEXT("/Script/Niagara"),
	{ENiagaraStatelessMeshOrientation::Default, TEXT("Default")},
	{ENiagaraStatelessMeshOrientation::Random, TEXT("Random")},
)

// Each distribution's table lists the shared fields too: struct tables have no parent.
#define NIAGARA_DISTRIBUTION_BASE_PROPERTIES \
	Struct.Property(TEXT("Mode"), &ThisStruct::Mode); \
	Struct.Property(TEXT("ParameterBinding"), &ThisStruct::ParameterBinding); \
	Struct.Property(TEXT("ValuesTimeRange"), &ThisStruct::ValuesTimeRange);

IMPLEMENT_STRUCT(FNiagaraDistributionBase, TEXT("/Script/Niagara"),
	NIAGARA_DISTRIBUTION_BASE_PROPERTIES
)
IMPLEMENT_STRUCT(FNiagaraDistributionColor, TEXT("/Script/Niagara"),
	NIAGARA_DISTRIBUTION_BASE_PROPERTIES
	Struct.Property(TEXT("Values"), &ThisStruct::Values);
)
IMPLEMENT_STRUCT(FNiagaraDistributionRangeFloat, TEXT("/Script/Niagara"),
	NIAGARA_DISTRIBUTION_BASE_PROPERTIES
	Struct.Property(TEXT("Min"), &ThisStruct::Min);
	Struct.Property(TEXT("Max"), &ThisStruct::Max);
)
IMPLEMENT_STRUCT(FNiagaraDistributionRangeVector2, TEXT("/Script/Niagara"),
	NIAGARA_DISTRIBUTION_BASE_PROPERTIES
	Struct.Property(TEXT("Min"), &ThisStruct::Min);
	Struct.Property(TEXT("Max"), &ThisStruct::Max);
)
IMPLEMENT_STRUCT(FNiagaraDistributionRangeVector3, TEXT("/Script/Niagara"),
	NIAGARA_DISTRIBUTION_BASE_PROPERTIES
	Struct.Property(TEXT("Min"), &ThisStruct::Min);
	Struct.Property(TEXT("Max"), &ThisStruct::Max);
)
IMPLEMENT_STRUCT(FNiagaraDistributionRangeInt, TEXT("/Script/Niagara"),
	NIAGARA_DISTRIBUTION_BASE_PROPERTIES
	Struct.Property(TEXT("Min"), &ThisStruct::Min);
	Struct.Property(TEXT("Max"), &ThisStruct::Max);
)
#undef NIAGARA_DISTRIBUTION_BASE_PROPERTIES

IMPLEMENT_STRUCT(FNiagaraStatelessSpawnInfo, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Type"), &ThisStruct::Type);
	Struct.Property(TEXT("SpawnTime"), &ThisStruct::SpawnTime);
	Struct.Property(TEXT("Amount"), &ThisStruct::Amount);
	Struct.Property(TEXT("Rate"), &ThisStruct::Rate);
)
IMPLEMENT_STRUCT(FNiagaraEmitterHandle, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("bIsEnabled"), &ThisStruct::bIsEnabled);
	Struct.Property(TEXT("EmitterMode"), &ThisStruct::EmitterMode);
	Struct.Property(TEXT("Instance"), &ThisStruct::Instance);
	Struct.Property(TEXT("StatelessEmitter"), &ThisStruct::StatelessEmitter);
)
IMPLEMENT_STRUCT(FNiagaraMeshRendererMeshProperties, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Mesh"), &ThisStruct::Mesh);
	Struct.Property(TEXT("Scale"), &ThisStruct::Scale);
)

IMPLEMENT_CLASS(UNiagaraRendererProperties,
	Class.Property(TEXT("bIsEnabled"), &ThisClass::bIsEnabled, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraSpriteRendererProperties,
	Class.Property(TEXT("Material"), &ThisClass::Material, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraMeshRendererProperties,
	Class.Property(TEXT("Meshes"), &ThisClass::Meshes, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraEmitter,
	Class.Property(TEXT("RendererProperties"), &ThisClass::RendererProperties, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessEmitter,
	Class.Property(TEXT("SpawnInfos"), &ThisClass::SpawnInfos, CPF_Edit);
	Class.Property(TEXT("Modules"), &ThisClass::Modules, CPF_Edit);
	Class.Property(TEXT("RendererProperties"), &ThisClass::RendererProperties, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule,
	Class.Property(TEXT("bModuleEnabled"), &ThisClass::bModuleEnabled, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_InitializeParticle,
	Class.Property(TEXT("ColorDistribution"), &ThisClass::ColorDistribution, CPF_Edit);
	Class.Property(TEXT("LifetimeDistribution"), &ThisClass::LifetimeDistribution, CPF_Edit);
	Class.Property(TEXT("SpriteSizeDistribution"), &ThisClass::SpriteSizeDistribution, CPF_Edit);
	Class.Property(TEXT("MeshScaleDistribution"), &ThisClass::MeshScaleDistribution, CPF_Edit);
	Class.Property(TEXT("MassDistribution"), &ThisClass::MassDistribution, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_AddVelocity,
	Class.Property(TEXT("ConeVelocityDistribution"), &ThisClass::ConeVelocityDistribution, CPF_Edit);
	Class.Property(TEXT("ConeAngle"), &ThisClass::ConeAngle, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_Drag,
	Class.Property(TEXT("DragDistribution"), &ThisClass::DragDistribution, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_ScaleColor,
	Class.Property(TEXT("ScaleDistribution"), &ThisClass::ScaleDistribution, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_MeshRotationRate,
	Class.Property(TEXT("RotationRateDistribution"), &ThisClass::RotationRateDistribution, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_GravityForce,
	Class.Property(TEXT("GravityDistribution"), &ThisClass::GravityDistribution, CPF_Edit);
)
IMPLEMENT_CLASS(UNiagaraStatelessModule_InitialMeshOrientation,
	Class.Property(TEXT("MeshOrientationMode"), &ThisClass::MeshOrientationMode, CPF_Edit);
)

UNiagaraMeshRendererProperties::UNiagaraMeshRendererProperties()
{
	// A new renderer starts with one default mesh entry, so Meshes has Num() 1 and index 0 can be
	// filled in without adding an entry first. Code that calls Add on a fresh renderer puts its
	// mesh at index 1, behind the default one.
	Meshes.AddDefaulted();
}

// Passes the initializer on to the base renderer and then sets up the same starting state as the
// default constructor. Neither constructor delegates to the other, so a change to the initial
// entries has to be made in both, or renderers would differ by how they were constructed.
UNiagaraMeshRendererProperties::UNiagaraMeshRendererProperties(const FObjectInitializer& ObjectInitializer) : UNiagaraRendererProperties(ObjectInitializer)
{
	// The base class and the Meshes member are already constructed by the time the body runs, so
	// this entry is appended to the array in its initial state.
	Meshes.AddDefaulted();
}
