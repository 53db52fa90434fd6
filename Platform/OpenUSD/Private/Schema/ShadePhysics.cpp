/*
 * Resolves shading connections and material bindings, and reads the stage's mass unit. A
 * material's surface is found by following connections from its output, through node graphs, until
 * a shader is reached. A prim's bound material is found by walking its ancestors and weighing
 * binding strength, once for the requested purpose and again for the general one. Inputs, outputs
 * and bindings are recognized by name prefix, so the prefix strings and lengths used here have to
 * stay consistent.
 */
#include "pxr/usd/sdf/tokens.h"

#include <algorithm>
#include <cstring>
#include "pxr/usd/usd/stage.h"
#include "pxr/usd/usdPhysics/tokens.h"
#include "pxr/usd/usdShade/connectableAPI.h"
#include "pxr/usd/usdShade/material.h"
#include "pxr/usd/usdShade/materialBindingAPI.h"
#include "pxr/usd/usdShade/shader.h"

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	// Bounds the walk in ComputeSurfaceSource, so node graphs connected in a circle cannot loop
	// forever.
	constexpr int MaxConnectionHops = 16;

	TfToken WithoutPrefix(const TfToken& Name, const char* Prefix)
	{
		const std::string& Text = Name.GetString();
		const size_t Length = std::strlen(Prefix);
		// A name without the prefix comes back unchanged, so callers that must know whether it was
		// there test with StartsWith.
		return Text.compare(0, Length, Prefix) == 0 ? TfToken(Text.substr(Length)) : Name;
	}

	bool StartsWith(const TfToken& Name, const char* Prefix)
	{
		return Name.GetString().rfind(Prefix, 0) == 0;
	}
}

const UsdShadeTokens_Type* UsdShade_GetTokens()
{
	static const UsdShadeTokens_Type Tokens;
	return &Tokens;
}

const UsdPhysicsTokens_Type* UsdPhysics_GetTokens()
{
	static const UsdPhysicsTokens_Type Tokens;
	return &Tokens;
}

double UsdPhysicsGetStageKilogramsPerUnit(const std::shared_ptr<UsdStage>& Stage)
{
	VtValue Value;
	if (Stage && Stage->GetMetadata(UsdPhysicsTokens->kilogramsPerUnit, &Value))
	{
		if (Value.IsHolding<double>())
		{
			return Value.UncheckedGet<double>();
		}
		if (Value.IsHolding<float>())
		{
			return Value.UncheckedGet<float>();
		}
	}
	// Reached with no stage, no value or a type not handled above; the unit is then 1 kilogram.
	return UsdPhysicsMassUnits::kilograms;
}

bool UsdPhysicsStageHasAuthoredKilogramsPerUnit(const std::shared_ptr<UsdStage>& Stage)
{
	return Stage && Stage->HasAuthoredMetadata(UsdPhysicsTokens->kilogramsPerUnit);
}

TfToken UsdShadeInput::GetBaseName() const { return WithoutPrefix(Attribute.GetName(), "inputs:"); }
TfToken UsdShadeOutput::GetBaseName() const { return WithoutPrefix(Attribute.GetName(), "outputs:"); }
bool UsdShadeInput::IsInput(const UsdAttribute& Attribute) { return Attribute.IsValid() && StartsWith(Attribute.GetName(), "inputs:"); }
bool UsdShadeOutput::IsOutput(const UsdAttribute& Attribute) { return Attribute.IsValid() && StartsWith(Attribute.GetName(), "outputs:"); }
bool UsdShadeInput::HasConnectedSource() const { return UsdShadeConnectableAPI::HasConnectedSource(Attribute); }
bool UsdShadeOutput::HasConnectedSource() const { return UsdShadeConnectableAPI::HasConnectedSource(Attribute); }

bool UsdShadeConnectableAPI::IsCompatible() const
{
	return Prim.IsA<UsdShadeShader>() || Prim.IsA<UsdShadeNodeGraph>();
}

bool UsdShadeConnectableAPI::GetConnectedSource(const UsdAttribute& ShadingAttribute, UsdShadeConnectableAPI* OutSource,
	TfToken* OutSourceName, UsdShadeAttributeType* OutSourceType)
{
	SdfPathVector Sources;
	// Just the first connection is used, and it has to point at a property. A first entry that is
	// a prim path fails the call even if later ones would fit.
	if (!ShadingAttribute.GetConnections(&Sources) || Sources.empty() || !Sources.front().IsPropertyPath())
	{
		return false;
	}
	const SdfPath& Source = Sources.front();
	const UsdStagePtr Stage = ShadingAttribute.GetStage();
	const UsdPrim SourcePrim = Stage ? Stage->GetPrimAtPath(Source.GetPrimPath()) : UsdPrim();
	// Only the source prim is checked here; whether the named attribute exists on it is left to
	// the caller. The outputs are not written on failure.
	if (!SourcePrim)
	{
		return false;
	}
	const TfToken Name = Source.GetNameToken();
	const bool bOutput = StartsWith(Name, "outputs:");
	if (OutSource)
	{
		*OutSource = UsdShadeConnectableAPI(SourcePrim);
	}
	if (OutSourceName)
	{
		*OutSourceName = bOutput ? WithoutPrefix(Name, "outputs:") : WithoutPrefix(Name, "inputs:");
	}
	if (OutSourceType)
	{
		*OutSourceType = bOutput ? UsdShadeAttributeType::Output
								 : (StartsWith(Name, "inputs:") ? UsdShadeAttributeType::Input : UsdShadeAttributeType::Invalid);
	}
	return true;
}

bool UsdShadeConnectableAPI::HasConnectedSource(const UsdAttribute& ShadingAttribute)
{
	// Uses the full lookup with no outputs, so a connection whose source prim is missing does not
	// count as connected.
	return GetConnectedSource(ShadingAttribute, nullptr, nullptr, nullptr);
}

UsdShadeInput UsdShadeConnectableAPI::GetInput(const TfToken& Name) const
{
	return UsdShadeInput(Prim.GetAttribute(TfToken("inputs:" + Name.GetString())));
}

UsdShadeOutput UsdShadeConnectableAPI::GetOutput(const TfToken& Name) const
{
	return UsdShadeOutput(Prim.GetAttribute(TfToken("outputs:" + Name.GetString())));
}

bool UsdShadeShader::GetShaderId(TfToken* OutId) const
{
	TfToken Id;
	// An empty id is treated like a missing one, and OutId keeps its old value.
	if (!GetIdAttr().Get(&Id) || Id.IsEmpty())
	{
		return false;
	}
	*OutId = Id;
	return true;
}

UsdShadeInput UsdShadeShader::GetInput(const TfToken& Name) const
{
	return UsdShadeInput(Prim.GetAttribute(TfToken("inputs:" + Name.GetString())));
}

std::vector<UsdShadeInput> UsdShadeShader::GetInputs() const
{
	std::vector<UsdShadeInput> Inputs;
	for (const UsdAttribute& Attribute : Prim.GetAttributes())
	{
		if (UsdShadeInput::IsInput(Attribute))
		{
			Inputs.emplace_back(Attribute);
		}
	}
	return Inputs;
}

UsdShadeOutput UsdShadeShader::GetOutput(const TfToken& Name) const
{
	return UsdShadeOutput(Prim.GetAttribute(TfToken("outputs:" + Name.GetString())));
}

std::vector<UsdShadeOutput> UsdShadeShader::GetOutputs() const
{
	std::vector<UsdShadeOutput> Outputs;
	for (const UsdAttribute& Attribute : Prim.GetAttributes())
	{
		if (UsdShadeOutput::IsOutput(Attribute))
		{
			Outputs.emplace_back(Attribute);
		}
	}
	return Outputs;
}

UsdShadeOutput UsdShadeNodeGraph::GetOutput(const TfToken& Name) const
{
	return UsdShadeOutput(Prim.GetAttribute(TfToken("outputs:" + Name.GetString())));
}

UsdShadeInput UsdShadeNodeGraph::GetInput(const TfToken& Name) const
{
	return UsdShadeInput(Prim.GetAttribute(TfToken("inputs:" + Name.GetString())));
}

UsdShadeOutput UsdShadeMaterial::GetSurfaceOutput(const TfToken& RenderContext) const
{
	// With an empty context the attribute is "outputs:surface"; with "mtlx" it is
	// "outputs:mtlx:surface", since GetOutput adds the prefix.
	const std::string Name = RenderContext.IsEmpty() ? "surface" : RenderContext.GetString() + ":surface";
	return GetOutput(TfToken(Name));
}

// Returns the first shader reached, trying the contexts in the caller's order. The optional
// outputs describe the attribute on that shader and stay untouched if none is found.
UsdShadeShader UsdShadeMaterial::ComputeSurfaceSource(const TfTokenVector& ContextVector, TfToken* OutSourceName,
	UsdShadeAttributeType* OutSourceType) const
{
	TfTokenVector Contexts = ContextVector;
	// The universal context is tried last unless the caller placed it elsewhere, so a specific
	// context wins when both lead to a shader.
	if (std::find(Contexts.begin(), Contexts.end(), UsdShadeTokens->universalRenderContext) == Contexts.end())
	{
		Contexts.push_back(UsdShadeTokens->universalRenderContext);
	}
	for (const TfToken& Context : Contexts)
	{
		UsdAttribute Current = GetSurfaceOutput(Context).GetAttr();
		// Each pass crosses one connection. A material output wired to a node graph output that is
		// wired to a shader takes two passes.
		for (int Hop = 0; Hop < MaxConnectionHops && Current.IsValid(); ++Hop)
		{
			UsdShadeConnectableAPI Source;
			TfToken SourceName;
			UsdShadeAttributeType SourceType = UsdShadeAttributeType::Invalid;
			if (!UsdShadeConnectableAPI::GetConnectedSource(Current, &Source, &SourceName, &SourceType))
			{
				// A dead end gives up on this context only; the next one is still tried.
				break;
			}
			if (Source.GetPrim().IsA<UsdShadeShader>())
			{
				if (OutSourceName)
				{
					*OutSourceName = SourceName;
				}
				if (OutSourceType)
				{
					*OutSourceType = SourceType;
				}
				return UsdShadeShader(Source.GetPrim());
			}
			// Through a node graph: continue from the output or input it names.
			Current = SourceType == UsdShadeAttributeType::Output ? Source.GetOutput(SourceName).GetAttr()
																  : Source.GetInput(SourceName).GetAttr();
		}
	}
	return UsdShadeShader();
}

UsdShadeMaterialBindingAPI::DirectBinding::DirectBinding(const UsdRelationship& InRelationship) : Relationship(InRelationship)
{
	SdfPathVector Targets;
	// Exactly one prim target makes a binding. Otherwise MaterialPath stays empty, which
	// ComputeBoundMaterial reads as no binding on that prim.
	if (Relationship.GetTargets(&Targets) && Targets.size() == 1 && Targets.front().IsPrimPath())
	{
		MaterialPath = Targets.front();
	}
	const std::string Name = Relationship.GetName().GetString();
	// "material:binding:" has 17 characters, so "material:binding:preview" gives "preview", while
	// plain "material:binding" has 16 and leaves Purpose unset.
	if (Name.size() > 17)
	{
		Purpose = TfToken(Name.substr(17));
	}
}

UsdShadeMaterial UsdShadeMaterialBindingAPI::DirectBinding::GetMaterial() const
{
	const UsdStagePtr Stage = Relationship.GetStage();
	return Stage && !MaterialPath.IsEmpty() ? UsdShadeMaterial(Stage->GetPrimAtPath(MaterialPath)) : UsdShadeMaterial();
}

UsdRelationship UsdShadeMaterialBindingAPI::GetDirectBindingRel(const TfToken& MaterialPurpose) const
{
	const std::string Name = MaterialPurpose.IsEmpty() ? "material:binding" : "material:binding:" + MaterialPurpose.GetString();
	return Prim.GetRelationship(TfToken(Name));
}

UsdShadeMaterialBindingAPI::DirectBinding UsdShadeMaterialBindingAPI::GetDirectBinding(const TfToken& MaterialPurpose) const
{
	return DirectBinding(GetDirectBindingRel(MaterialPurpose));
}

TfToken UsdShadeMaterialBindingAPI::GetMaterialBindingStrength(const UsdRelationship& BindingRel)
{
	TfToken Strength;
	// Any value other than the stronger token, or none at all, counts as weaker than descendants.
	if (BindingRel.GetMetadata(UsdShadeTokens->bindMaterialAs, &Strength) && Strength == UsdShadeTokens->strongerThanDescendants)
	{
		return Strength;
	}
	return UsdShadeTokens->weakerThanDescendants;
}

UsdShadeMaterial UsdShadeMaterialBindingAPI::ComputeBoundMaterial(const TfToken& MaterialPurpose, UsdRelationship* OutBindingRel,
	bool bSupportLegacyBindings) const
{
	TfTokenVector Purposes{MaterialPurpose};
	if (!MaterialPurpose.IsEmpty())
	{
		// The general purpose is a second full search, made only if the first finds nothing. A
		// purpose-specific binding on a distant ancestor therefore beats a general one on the prim
		// itself.
		Purposes.push_back(UsdShadeTokens->allPurpose);
	}
	for (const TfToken& Purpose : Purposes)
	{
		DirectBinding Winner;
		bool bFound = false;
		for (UsdPrim Current = Prim; Current && !Current.IsPseudoRoot(); Current = Current.GetParent())
		{
			const DirectBinding Binding = UsdShadeMaterialBindingAPI(Current).GetDirectBinding(Purpose);
			if (Binding.GetMaterialPath().IsEmpty())
			{
				continue;
			}
			// The walk goes upward, so the nearest binding is taken first and an ancestor replaces
			// it only when marked stronger. If /A binds Red and /A/B binds Blue, /A/B gets Blue,
			// or Red when the binding on /A is stronger. Among several stronger ancestors the
			// topmost wins.
			if (!bFound || GetMaterialBindingStrength(Binding.GetBindingRel()) == UsdShadeTokens->strongerThanDescendants)
			{
				Winner = Binding;
				bFound = true;
			}
		}
		if (bFound)
		{
			if (OutBindingRel)
			{
				*OutBindingRel = Winner.GetBindingRel();
			}
			// The winner is chosen by its path alone, so if no material prim exists there the
			// search does not resume with another binding.
			return Winner.GetMaterial();
		}
	}
	return UsdShadeMaterial();
}

PXR_NAMESPACE_CLOSE_SCOPE
