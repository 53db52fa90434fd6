/*
 * Writes an effect's values into the modules and emitters nested in a Niagara system.
 * ApplyStatelessSettings lists the nested objects once and goes over them twice: EditModule picks
 * a module's settings by its class name, then EditEmitter swaps the renderer and sets the spawn
 * amounts. FModuleEdit finds module properties through reflection and keeps the count. Counting
 * and writing share this code, told apart by bApply, so both passes count by the same conditions.
 */
#include "Content/Effects/TeskuStatelessSettings.h"

#include "Content/Effects/TeskuEffectSettings.h"
#include "NiagaraMeshRendererProperties.h"
#include "NiagaraRendererProperties.h"
#include "NiagaraSystem.h"
#include "NiagaraTypes.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessEmitter.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectHash.h"
#include "UObject/UnrealType.h"

namespace
{

	/** One object's edits: counts what was found and, when applying, changes it. */
	class FModuleEdit
	{
	public:
		FModuleEdit(UObject& InObject, bool bInApply) : Object(InObject), bApply(bInApply) {}

		/** The struct property of that name when it holds TStruct; null otherwise. */
		template <typename TStruct>
		TStruct* Distribution(const TCHAR* Name)
		{
			const FStructProperty* Property = dynamic_cast<const FStructProperty*>(Object.GetClass()->FindPropertyByName(FName(Name)));
			// The type must match exactly, because the pointer below is handed out as a TStruct
			// without another check.
			if (!Property || Property->GetStruct() != TStruct::StaticStruct()) { return nullptr; }
			// Counted before bApply is looked at: a counting pass records the setting, yet gets
			// null back, which makes the caller skip its write.
			++Count;
			return bApply ? Property->ContainerPtrToValuePtr<TStruct>(&Object) : nullptr;
		}

		void SetFloat(const TCHAR* Name, float Value)
		{
			// A property that is missing or not a float is passed over. Nothing is added to Count
			// here, so such a value alone never makes a template count as one with settings.
			const FFloatProperty* Property = dynamic_cast<const FFloatProperty*>(Object.GetClass()->FindPropertyByName(FName(Name)));
			if (Property && bApply) { *Property->ContainerPtrToValuePtr<float>(&Object) = Value; }
		}

		void SetEnum(const TCHAR* Name, int64 Value)
		{
			const FProperty* Property = Object.GetClass()->FindPropertyByName(FName(Name));
			if (!bApply || !Property) { return; }
			// An enum can be stored as an enum property or as a plain byte property, and each
			// needs its own setter.
			if (const FEnumProperty* Enum = dynamic_cast<const FEnumProperty*>(Property)) { Enum->SetValue(Enum->ContainerPtrToValuePtr<void>(&Object), Value); }
			else if (const FByteProperty* Byte = dynamic_cast<const FByteProperty*>(Property)) { Byte->SetIntPropertyValue(Byte->ContainerPtrToValuePtr<void>(&Object), Value); }
		}

		void EnableModule()
		{
			const FBoolProperty* Property = dynamic_cast<const FBoolProperty*>(Object.GetClass()->FindPropertyByName(FName(TEXT("bModuleEnabled"))));
			// A bool may be one bit of a shared byte, so it is set through the property and not
			// through a bool pointer.
			if (Property && bApply) { Property->SetPropertyValue(Property->ContainerPtrToValuePtr<void>(&Object), true); }
		}

		// Raised by Distribution alone; floats, enums and the enabled switch leave it as it is.
		int32 Count = 0;

	private:
		UObject& Object;
		bool bApply;
	};

	FVector3f Uniform(double Value)
	{
		return FVector3f((float)Value, (float)Value, (float)Value);
	}

	/** The settings of one module, by the suffix its class name ends with; 0 when none applies. */
	int32 EditModule(UObject& Object, const FTeskuEffectSettings& Settings, bool bMesh, bool bApply)
	{
		const FString ClassName = Object.GetClass()->GetName();
		// Only the end of the name is compared, so whatever prefix the class name carries does not
		// matter.
		const auto EndsWith = [&ClassName](const TCHAR* Suffix) { return ClassName.EndsWith(Suffix, ESearchCase::IgnoreCase); };
		FModuleEdit Edit(Object, bApply);
		const auto Begin = [&]() {
			// Modify records the object for undo, so it has to come before the first write. A
			// counting pass skips it and leaves the object untouched.
			if (bApply) { Object.Modify(); }
		};

		if (EndsWith(TEXT("Module_InitializeParticle")))
		{
			Begin();
			if (FNiagaraDistributionColor* Colour = Edit.Distribution<FNiagaraDistributionColor>(TEXT("ColorDistribution")))
			{
				Colour->SetConstant(Settings.Colour);
				// The binding relies on the user parameter that MakeEffectSystem adds to the
				// system before the writing pass.
				if (Settings.bSurfaceColour) { Colour->SetBinding(FNiagaraVariableBase(FNiagaraTypeDefinition::GetColorDef(), FTeskuEffectSettings::SurfaceColourParameter)); }
			}
			if (bMesh)
			{
				if (FNiagaraDistributionRangeVector3* Scale = Edit.Distribution<FNiagaraDistributionRangeVector3>(TEXT("MeshScaleDistribution")))
				{
					// For meshes the Size numbers are written as scale, equal on the three axes:
					// the default pair gives (2, 2, 2) to (4, 4, 4).
					Scale->SetRange(Uniform(Settings.Size.X), Uniform(Settings.Size.Y), true);
				}
			}
			if (FNiagaraDistributionRangeFloat* Lifetime = Edit.Distribution<FNiagaraDistributionRangeFloat>(TEXT("LifetimeDistribution")))
			{
				Lifetime->SetRange((float)Settings.Lifetime.X, (float)Settings.Lifetime.Y);
			}
			if (FNiagaraDistributionRangeVector2* Sprite = Edit.Distribution<FNiagaraDistributionRangeVector2>(TEXT("SpriteSizeDistribution")))
			{
				// Sprites get one fixed square size, the middle of the range: 2 and 4 give 3 by 3.
				const float Mean = (float)((Settings.Size.X + Settings.Size.Y) / 2.0);
				Sprite->SetConstant(FVector2f(Mean, Mean));
			}
		}
		else if (EndsWith(TEXT("Module_AddVelocity")))
		{
			Begin();
			if (FNiagaraDistributionRangeFloat* Speed = Edit.Distribution<FNiagaraDistributionRangeFloat>(TEXT("ConeVelocityDistribution")))
			{
				Speed->SetRange((float)Settings.Speed.X, (float)Settings.Speed.Y);
			}
			Edit.SetFloat(TEXT("ConeAngle"), (float)Settings.Cone);
		}
		else if (EndsWith(TEXT("Module_Drag")))
		{
			// Returning before Begin leaves the module unmodified and uncounted, so the template's
			// own drag stays.
			if (Settings.Drag <= 0.0) { return 0; }
			Begin();
			if (FNiagaraDistributionRangeFloat* Drag = Edit.Distribution<FNiagaraDistributionRangeFloat>(TEXT("DragDistribution")))
			{
				// The single number becomes a range of 20 percent either way: a drag of 2 gives
				// 1.6 to 2.4.
				Drag->SetRange((float)(0.8 * Settings.Drag), (float)(1.2 * Settings.Drag));
			}
			Edit.EnableModule();
		}
		else if (EndsWith(TEXT("Module_ScaleColor")))
		{
			// One colour makes no change over life, so the template's own scale is kept.
			if (Settings.Gradient.Num() < 2) { return 0; }
			Begin();
			if (FNiagaraDistributionColor* Scale = Edit.Distribution<FNiagaraDistributionColor>(TEXT("ScaleDistribution")))
			{
				Scale->SetArray(Settings.Gradient, 0.0f, 1.0f);
			}
			Edit.EnableModule();
		}
		else if (EndsWith(TEXT("Module_MeshRotationRate")))
		{
			const double Rate = Settings.Spin.Y;
			if (!bMesh || Rate <= 0.0) { return 0; }
			Begin();
			if (FNiagaraDistributionRangeVector3* Rotation = Edit.Distribution<FNiagaraDistributionRangeVector3>(TEXT("RotationRateDistribution")))
			{
				// The range runs through zero so that pieces turn either way: a second Spin number
				// of 90 gives -90 to 90 on each axis.
				Rotation->SetRange(Uniform(-Rate), Uniform(Rate), false);
			}
			Edit.EnableModule();
		}
		else if (EndsWith(TEXT("Module_InitialMeshOrientation")))
		{
			if (!bMesh) { return 0; }
			Begin();
			// The module's second orientation mode.
			Edit.SetEnum(TEXT("MeshOrientationMode"), 1);
			Edit.EnableModule();
		}
		else if (EndsWith(TEXT("Module_GravityForce")))
		{
			Begin();
			if (FNiagaraDistributionRangeVector3* Gravity = Edit.Distribution<FNiagaraDistributionRangeVector3>(TEXT("GravityDistribution")))
			{
				// Written whatever the manifest says, so an effect without a "gravity" key gets
				// the default -980 in place of the template's value. The module is not switched on
				// here, unlike drag.
				Gravity->SetConstant(FVector3f(0.0f, 0.0f, (float)Settings.Gravity));
			}
		}
		return Edit.Count;
	}

	/** The mesh renderer and spawn amounts of a lightweight emitter; counts the renderer. */
	int32 EditEmitter(UNiagaraStatelessEmitter& Emitter, const FTeskuEffectSettings& Settings, UStaticMesh* Mesh, bool bApply)
	{
		int32 Count = 0;
		if (Mesh)
		{
			// Counted in the dry pass too, so a mesh on a lightweight emitter is enough to bring
			// on the writing pass.
			++Count;
			if (bApply)
			{
				Emitter.Modify();
				for (UNiagaraRendererProperties* Renderer : Emitter.RendererProperties)
				{
					// The template's renderers are switched off but stay in the list, so only the
					// mesh added below draws.
					if (Renderer) { Renderer->SetIsEnabled(false); }
				}
				// The emitter is the outer, which makes the renderer part of the copied asset.
				UNiagaraMeshRendererProperties* MeshRenderer = NewObject<UNiagaraMeshRendererProperties>(&Emitter, NAME_None, RF_Transactional);
				// Cleared first so that the list holds exactly one mesh, whatever a new renderer
				// starts with.
				MeshRenderer->Meshes.Reset();
				MeshRenderer->Meshes.AddDefaulted_GetRef().Mesh = Mesh;
				Emitter.RendererProperties.Add(MeshRenderer);
				MeshRenderer->PostEditChange();
			}
		}
		// Spawn amounts are not counted, so they are written only when some other setting was
		// found.
		if (Settings.Count > 0 && bApply)
		{
			Emitter.Modify();
			// Each spawn entry gets the full number, not a share: a Count of 20 with two entries
			// gives 20 to both.
			for (FNiagaraStatelessSpawnInfo& Spawn : Emitter.SpawnInfos) { Spawn.Amount.SetConstant(Settings.Count); }
		}
		return Count;
	}
}

namespace TeskuRecipeContent
{
	int32 ApplyStatelessSettings(UNiagaraSystem& System, const FTeskuEffectSettings& Settings, UStaticMesh* Mesh, bool bApply)
	{
		TArray<UObject*> Inside;
		// Gathered before any edit, so renderers that EditEmitter adds are not visited in the same
		// pass.
		GetObjectsWithOuter(&System, Inside, true);
		int32 Count = 0;
		for (UObject* Object : Inside)
		{
			if (IsValid(Object)) { Count += EditModule(*Object, Settings, Mesh != nullptr, bApply); }
		}
		for (UObject* Object : Inside)
		{
			UNiagaraStatelessEmitter* Emitter = Cast<UNiagaraStatelessEmitter>(Object);
			// The cast also accepts subclasses; the name check keeps the edit to the emitter class
			// itself.
			if (Emitter && IsValid(Emitter) && Object->GetClass()->GetName().Equals(TEXT("NiagaraStatelessEmitter"), ESearchCase::IgnoreCase))
			{
				Count += EditEmitter(*Emitter, Settings, Mesh, bApply);
			}
		}
		return Count;
	}
}
