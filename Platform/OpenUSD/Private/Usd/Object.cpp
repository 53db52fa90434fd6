/*
 * Lets light object handles answer questions about a composed USD stage and write edits back to a
 * layer. A handle holds the shared stage core, a prim path and perhaps a property name, and looks
 * its composed record up on demand, so it can outlive the prim it points at and has to be checked
 * with IsValid. Reads walk the record's specs, strongest first, and then turn to the schema's
 * built-in values. Writes go through SetMetadata, which makes the needed specs in the edit
 * target's layer, sets the field and recomposes the stage, so later reads see the result.
 */
#include "pxr/base/tf/error.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"
#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/relationship.h"
#include "pxr/usd/usd/stage.h"

#include "Usd/StageCore.h"

#include <algorithm>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	// Gives null when the prim or the property is missing. Callers that dereference the result
	// directly test IsValid first.
	const Usd_PropertyData* PropertyOf(const UsdObject& Object, const TfToken& Name)
	{
		const Usd_PrimData* Prim = Object.Usd_GetPrimData();
		return Prim ? Prim->FindProperty(Name) : nullptr;
	}

	// Keeps the authored string and adds the resolved location. The layer passed in must be the
	// one that authored the path, because a relative path is anchored to that layer. With an empty
	// path or a layer without an anchor, the result carries the authored string alone.
	SdfAssetPath ResolveAssetPath(const SdfAssetPath& Path, const SdfLayer& Layer)
	{
		const std::string& Authored = Path.GetAuthoredPath();
		if (Authored.empty() || Layer.GetAnchorPath().empty())
		{
			return SdfAssetPath(Authored);
		}
		const ArResolver& Resolver = ArGetResolver();
		const std::string Identifier = Resolver.CreateIdentifier(Authored, ArResolvedPath(Layer.GetAnchorPath()));
		const ArResolvedPath Resolved = Identifier.empty() ? ArResolvedPath() : Resolver.Resolve(Identifier);
		return SdfAssetPath(Authored, Resolved.GetPathString());
	}

	VtValue ResolveAssetPaths(const VtValue& Value, const SdfLayer& Layer)
	{
		if (Value.IsHolding<SdfAssetPath>())
		{
			return VtValue(ResolveAssetPath(Value.UncheckedGet<SdfAssetPath>(), Layer));
		}
		if (Value.IsHolding<VtArray<SdfAssetPath>>())
		{
			// Works on a copy of the array, so the value stored in the layer keeps its authored
			// paths.
			VtArray<SdfAssetPath> Paths = Value.UncheckedGet<VtArray<SdfAssetPath>>();
			for (SdfAssetPath& Path : Paths)
			{
				Path = ResolveAssetPath(Path, Layer);
			}
			return VtValue(Paths);
		}
		return Value;
	}

	// Composes a path list (targets or connections) in the stage's namespace.
	bool ComposeTargets(const Usd_PrimData& Prim, const Usd_PropertyData& Property, const TfToken& Field, SdfPathVector* Out)
	{
		// Specs are stored strongest first, so walking them in reverse lets each stronger list op
		// edit the result of the weaker ones. If the weak layer gives [/A, /B] and the strong one
		// deletes /A and appends /C, Items ends as [/B, /C].
		std::vector<SdfPath> Items;
		bool bAuthored = false;
		for (auto It = Property.Specs.rbegin(); It != Property.Specs.rend(); ++It)
		{
			const VtValue* Value = It->Spec->Find(Field);
			if (!Value || !Value->IsHolding<SdfPathListOp>())
			{
				continue;
			}
			// Counts as authored even if the lists turn out empty, since an empty explicit list is
			// still an opinion.
			bAuthored = true;
			const Usd_Node& Node = Prim.Nodes[It->Node];
			const SdfPathListOp& Op = Value->UncheckedGet<SdfPathListOp>();
			SdfPathListOp Mapped;
			for (SdfListOpType Type : {SdfListOpTypeExplicit, SdfListOpTypeAdded, SdfListOpTypeDeleted, SdfListOpTypeOrdered,
					 SdfListOpTypePrepended, SdfListOpTypeAppended})
			{
				// An op that isn't explicit must not get an explicit list, not even an empty one,
				// because an explicit list replaces the weaker items instead of editing them.
				if (Type == SdfListOpTypeExplicit && !Op.IsExplicit())
				{
					continue;
				}
				std::vector<SdfPath> Paths;
				for (const SdfPath& Path : Op.GetItems(Type))
				{
					// Authored paths are in the namespace of the layer's node, which can differ
					// from the stage's across a composition arc. A path with no counterpart on the
					// stage is dropped.
					const SdfPath StagePath = Usd_StageCore::MapToStage(Node, Path);
					if (!StagePath.IsEmpty())
					{
						Paths.push_back(StagePath);
					}
				}
				Mapped.SetItems(Paths, Type);
			}
			Mapped.ApplyOperations(&Items);
		}
		// A null Out is allowed for callers that only ask whether there is an opinion.
		if (Out)
		{
			*Out = Items;
		}
		return bAuthored;
	}

	// Makes an over for each prim from the pseudo-root down to Path, so a field can be set there.
	bool EnsurePrimSpec(SdfLayer& Layer, const SdfPath& Path)
	{
		// The root ends the recursion. For /A/B in an empty layer, /A is made and listed under the
		// root first, then /A/B is made and listed under /A.
		if (Path.IsAbsoluteRootPath())
		{
			return true;
		}
		if (Layer.HasSpec(Path))
		{
			return true;
		}
		const SdfPath Parent = Path.GetParentPath();
		if (!EnsurePrimSpec(Layer, Parent) || !Layer.CreateSpec(Path, SdfSpecTypePrim))
		{
			return false;
		}
		// An over adds opinions without defining the prim, so a spec made just to hold a field
		// doesn't bring a new prim definition with it.
		Layer.SetField(Path, SdfFieldKeys->Specifier, VtValue(SdfSpecifierOver));
		// The child's name has to be added to the parent's list as well, as the layer's hierarchy
		// is read from that field. The list is read, extended and written back to keep existing
		// children in order.
		std::vector<TfToken> Children = Layer.GetField(Parent, SdfFieldKeys->PrimChildren).GetWithDefault<std::vector<TfToken>>();
		Children.push_back(Path.GetNameToken());
		Layer.SetField(Parent, SdfFieldKeys->PrimChildren, VtValue(Children));
		return true;
	}

	// A failure here doesn't undo the layer edit that came before it; the posted error and the
	// false result are the only signs.
	bool Recompose(Usd_StageCore& Core)
	{
		std::string Error;
		if (!Core.Compose(&Error))
		{
			TfPostError("the stage could not be recomposed after an edit: " + Error);
			return false;
		}
		return true;
	}
}

UsdObject::UsdObject(std::shared_ptr<Usd_StageCore> InCore, const SdfPath& InPrimPath, const TfToken& InPropertyName)
	: Core(std::move(InCore)), PrimPath(InPrimPath), PropertyName(InPropertyName)
{
}

// Caches the raw record pointer together with the core's generation number. A differing generation
// means the record may have been rebuilt, so the path is looked up again. A failed lookup is
// cached too, as null. Don't keep the returned pointer across an edit.
const Usd_PrimData* UsdObject::Usd_GetPrimData() const
{
	if (!Core)
	{
		return nullptr;
	}
	if (CachedGeneration != Core->Generation)
	{
		CachedData = Core->FindPrim(PrimPath);
		CachedGeneration = Core->Generation;
	}
	return CachedData;
}

bool UsdObject::IsValid() const
{
	const Usd_PrimData* Prim = Usd_GetPrimData();
	if (!Prim)
	{
		return false;
	}
	if (PropertyName.IsEmpty())
	{
		return true;
	}
	// An expected type of 0 accepts either kind of property. The attribute and relationship
	// constructors set their own type, so a UsdAttribute made on a relationship's name is invalid.
	const Usd_PropertyData* Property = Prim->FindProperty(PropertyName);
	return Property && (ExpectedPropertyType == 0 || int(Property->Type) == ExpectedPropertyType);
}

SdfPath UsdObject::GetPath() const
{
	return PropertyName.IsEmpty() ? PrimPath : PrimPath.AppendProperty(PropertyName);
}

TfToken UsdObject::GetName() const
{
	return PropertyName.IsEmpty() ? PrimPath.GetNameToken() : PropertyName;
}

UsdPrim UsdObject::GetPrim() const
{
	return UsdPrim(Core, PrimPath, TfToken());
}

// The core refers to its stage weakly, so this gives null once the stage is gone, even though the
// handle still keeps the core alive.
UsdStageWeakPtr UsdObject::GetStage() const
{
	return Core ? Core->Owner.lock() : nullptr;
}

bool UsdObject::GetMetadata(const TfToken& Key, VtValue* OutValue) const
{
	const Usd_PrimData* Prim = Usd_GetPrimData();
	if (!Prim)
	{
		return false;
	}
	VtValue Value;
	if (PropertyName.IsEmpty())
	{
		Value = Prim->ResolveField(Key);
	}
	else if (const Usd_PropertyData* Property = Prim->FindProperty(PropertyName))
	{
		// Goes from weakest to strongest so that the last write wins. Dictionaries merge key by
		// key instead: a weak {a: 1, b: 2} under a strong {b: 3} gives {a: 1, b: 3}.
		for (auto It = Property->Specs.rbegin(); It != Property->Specs.rend(); ++It)
		{
			const VtValue* Field = It->Spec->Find(Key);
			if (!Field)
			{
				continue;
			}
			if (Field->IsHolding<VtDictionary>() && Value.IsHolding<VtDictionary>())
			{
				Value = VtValue(VtDictionaryOverRecursive(Field->UncheckedGet<VtDictionary>(), Value.UncheckedGet<VtDictionary>()));
			}
			else
			{
				Value = *Field;
			}
		}
		// The schema definition is asked only when no spec has an opinion, and only for
		// variability and type name.
		if (Value.IsEmpty() && Property->Builtin)
		{
			if (Key == SdfFieldKeys->Variability)
			{
				Value = VtValue(Property->Builtin->Variability);
			}
			else if (Key == SdfFieldKeys->TypeName && !Property->Builtin->TypeName.IsEmpty())
			{
				Value = VtValue(Property->Builtin->TypeName);
			}
		}
	}
	if (Value.IsEmpty())
	{
		return false;
	}
	if (OutValue)
	{
		*OutValue = Value;
	}
	return true;
}

bool UsdObject::HasMetadata(const TfToken& Key) const
{
	return GetMetadata(Key, nullptr);
}

bool UsdObject::HasAuthoredMetadata(const TfToken& Key) const
{
	return GetMetadata(Key, nullptr);
}

bool UsdObject::SetMetadata(const TfToken& Key, const VtValue& Value) const
{
	const Usd_PrimData* Prim = Usd_GetPrimData();
	if (!Prim || !Core->EditTarget.IsValid())
	{
		TfPostError("cannot set metadata on an invalid object");
		return false;
	}
	// An instance proxy shows prims shared with other instances, so it has no place of its own to
	// hold an edit.
	if (Prim->bInstanceProxy)
	{
		TfPostError("cannot edit the instance proxy " + PrimPath.GetString());
		return false;
	}
	SdfLayer& Layer = *Core->EditTarget.GetLayer();
	// The prim spec must exist before a property spec can be placed beneath it.
	if (!EnsurePrimSpec(Layer, PrimPath))
	{
		TfPostError("cannot make a spec for " + PrimPath.GetString() + " in the edit target");
		return false;
	}
	SdfPath Target = PrimPath;
	if (!PropertyName.IsEmpty())
	{
		const Usd_PropertyData* Property = Prim->FindProperty(PropertyName);
		if (!Property)
		{
			TfPostError("cannot set metadata on the missing property " + GetPath().GetString());
			return false;
		}
		Target = GetPath();
		// A property known only from weaker layers or the schema has no spec here yet. It gets one
		// of the same kind, its name is added to the prim's property list, and an attribute also
		// gets its type name.
		if (!Layer.HasSpec(Target))
		{
			Layer.CreateSpec(Target, Property->Type);
			std::vector<TfToken> Names = Layer.GetField(PrimPath, SdfFieldKeys->Properties).GetWithDefault<std::vector<TfToken>>();
			Names.push_back(PropertyName);
			Layer.SetField(PrimPath, SdfFieldKeys->Properties, VtValue(Names));
			UsdAttribute Attribute(Core, PrimPath, PropertyName);
			if (Property->Type == SdfSpecTypeAttribute)
			{
				// The stage hasn't been recomposed yet, so this still reads the type from the
				// earlier opinions or the schema and copies it into the new spec.
				Layer.SetField(Target, SdfFieldKeys->TypeName, VtValue(Attribute.GetTypeName().GetAsToken()));
			}
		}
	}
	Layer.SetField(Target, Key, Value);
	return Recompose(*Core);
}

VtDictionary UsdObject::GetCustomData() const
{
	VtValue Value;
	return GetMetadata(SdfFieldKeys->CustomData, &Value) ? Value.GetWithDefault<VtDictionary>() : VtDictionary();
}

// KeyPath may name a nested entry with colons, as in "a:b" for key b inside dictionary a. The
// value is copied out because Found points into the local dictionary.
VtValue UsdObject::GetCustomDataByKey(const TfToken& KeyPath) const
{
	const VtDictionary Data = GetCustomData();
	const VtValue* Found = Data.GetValueAtPath(KeyPath.GetString());
	return Found ? *Found : VtValue();
}

bool UsdObject::HasCustomData() const
{
	return !GetCustomData().empty();
}

VtDictionary UsdObject::GetAssetInfo() const
{
	VtValue Value;
	return GetMetadata(SdfFieldKeys->AssetInfo, &Value) ? Value.GetWithDefault<VtDictionary>() : VtDictionary();
}

VtValue UsdObject::GetAssetInfoByKey(const TfToken& KeyPath) const
{
	const VtDictionary Data = GetAssetInfo();
	const VtValue* Found = Data.GetValueAtPath(KeyPath.GetString());
	return Found ? *Found : VtValue();
}

std::string UsdObject::GetDocumentation() const
{
	VtValue Value;
	return GetMetadata(SdfFieldKeys->Documentation, &Value) ? Value.GetWithDefault<std::string>() : std::string();
}

// For "primvars:st:indices" this gives "indices" and GetNamespace gives "primvars:st". A name
// without a colon is its own base name and has an empty namespace.
TfToken UsdProperty::GetBaseName() const
{
	const std::string& Name = PropertyName.GetString();
	const size_t Colon = Name.rfind(':');
	return Colon == std::string::npos ? PropertyName : TfToken(Name.substr(Colon + 1));
}

TfToken UsdProperty::GetNamespace() const
{
	const std::string& Name = PropertyName.GetString();
	const size_t Colon = Name.rfind(':');
	return Colon == std::string::npos ? TfToken() : TfToken(Name.substr(0, Colon));
}

std::vector<std::string> UsdProperty::SplitName() const
{
	std::vector<std::string> Parts;
	std::string Current;
	for (char C : PropertyName.GetString())
	{
		if (C == ':')
		{
			Parts.push_back(Current);
			Current.clear();
		}
		else
		{
			Current += C;
		}
	}
	// The last part has no colon after it, so it is added here. The result therefore has at least
	// one entry, which is empty for an empty name.
	Parts.push_back(Current);
	return Parts;
}

bool UsdProperty::IsCustom() const
{
	VtValue Value;
	return GetMetadata(SdfFieldKeys->Custom, &Value) && Value.GetWithDefault<bool>(false);
}

// A property that comes from the schema alone has a record but no specs.
bool UsdProperty::IsAuthored() const
{
	const Usd_PropertyData* Property = PropertyOf(*this, PropertyName);
	return Property && !Property->Specs.empty();
}

bool UsdProperty::IsDefined() const
{
	return IsValid();
}

UsdAttribute::UsdAttribute(std::shared_ptr<Usd_StageCore> InCore, const SdfPath& InPrimPath, const TfToken& InName)
	: UsdProperty(std::move(InCore), InPrimPath, InName)
{
	ExpectedPropertyType = int(SdfSpecTypeAttribute);
}

bool UsdAttribute::Get(VtValue* OutValue, UsdTimeCode Time) const
{
	if (!IsValid())
	{
		return false;
	}
	const Usd_PropertyData* Property = PropertyOf(*this, PropertyName);
	// The first spec with a default value wins, as the strongest comes first.
	for (const Usd_SpecRef& Ref : Property->Specs)
	{
		const VtValue* Value = Ref.Spec->Find(SdfFieldKeys->Default);
		if (!Value)
		{
			continue;
		}
		if (Value->IsHolding<SdfValueBlock>())
		{
			// A block hides the weaker authored values but not the schema's fallback, so the
			// search moves on to that instead of returning false.
			break;
		}
		if (OutValue)
		{
			*OutValue = ResolveAssetPaths(*Value, *Ref.Layer);
		}
		return true;
	}
	if (Property->Builtin && !Property->Builtin->Fallback.IsEmpty())
	{
		if (OutValue)
		{
			*OutValue = Property->Builtin->Fallback;
		}
		return true;
	}
	return false;
}

bool UsdAttribute::HasValue() const
{
	return Get(nullptr);
}

// Stops at the strongest opinion. A block there means no authored value, even if weaker layers
// hold one.
bool UsdAttribute::HasAuthoredValue() const
{
	if (!IsValid())
	{
		return false;
	}
	for (const Usd_SpecRef& Ref : PropertyOf(*this, PropertyName)->Specs)
	{
		if (const VtValue* Value = Ref.Spec->Find(SdfFieldKeys->Default))
		{
			return !Value->IsHolding<SdfValueBlock>();
		}
	}
	return false;
}

bool UsdAttribute::HasFallbackValue() const
{
	const Usd_PropertyData* Property = IsValid() ? PropertyOf(*this, PropertyName) : nullptr;
	return Property && Property->Builtin && !Property->Builtin->Fallback.IsEmpty();
}

SdfValueTypeName UsdAttribute::GetTypeName() const
{
	VtValue Value;
	return IsValid() && GetMetadata(SdfFieldKeys->TypeName, &Value) ? SdfValueTypeName(Value.GetWithDefault<TfToken>())
																	: SdfValueTypeName();
}

SdfVariability UsdAttribute::GetVariability() const
{
	VtValue Value;
	return GetMetadata(SdfFieldKeys->Variability, &Value) ? Value.GetWithDefault<SdfVariability>(SdfVariabilityVarying)
														 : SdfVariabilityVarying;
}

// The result tells whether the attribute is valid, not whether it has connections; a valid
// attribute without any gives true and an empty list.
bool UsdAttribute::GetConnections(SdfPathVector* OutSources) const
{
	if (OutSources)
	{
		OutSources->clear();
	}
	if (!IsValid())
	{
		return false;
	}
	ComposeTargets(*Usd_GetPrimData(), *PropertyOf(*this, PropertyName), SdfFieldKeys->ConnectionPaths, OutSources);
	return true;
}

bool UsdAttribute::HasAuthoredConnections() const
{
	return IsValid() && ComposeTargets(*Usd_GetPrimData(), *PropertyOf(*this, PropertyName), SdfFieldKeys->ConnectionPaths, nullptr);
}

bool UsdAttribute::Set(const VtValue& Value, UsdTimeCode Time) const
{
	// SetMetadata doesn't check the kind of property, so this test keeps a default value from
	// being written onto a relationship.
	if (!IsValid())
	{
		TfPostError("cannot set the invalid attribute " + GetPath().GetString());
		return false;
	}
	return SetMetadata(SdfFieldKeys->Default, Value);
}

UsdRelationship::UsdRelationship(std::shared_ptr<Usd_StageCore> InCore, const SdfPath& InPrimPath, const TfToken& InName)
	: UsdProperty(std::move(InCore), InPrimPath, InName)
{
	ExpectedPropertyType = int(SdfSpecTypeRelationship);
}

bool UsdRelationship::GetTargets(SdfPathVector* OutTargets) const
{
	if (OutTargets)
	{
		OutTargets->clear();
	}
	if (!IsValid())
	{
		return false;
	}
	ComposeTargets(*Usd_GetPrimData(), *PropertyOf(*this, PropertyName), SdfFieldKeys->TargetPaths, OutTargets);
	return true;
}

// Follows relationships that target other relationships, depth first, and lists the end points
// once each. If the targets are [/A.r, /B] and /A.r targets [/X, /Y], the result is [/X, /Y, /B].
// OutTargets must not be null.
bool UsdRelationship::GetForwardedTargets(SdfPathVector* OutTargets) const
{
	SdfPathVector Direct;
	if (!GetTargets(&Direct))
	{
		return false;
	}
	OutTargets->clear();
	std::vector<std::pair<SdfPath, int>> Pending;
	// Pushed in reverse because the stack is popped from the back, which keeps the authored order.
	for (auto It = Direct.rbegin(); It != Direct.rend(); ++It)
	{
		Pending.emplace_back(*It, 0);
	}
	while (!Pending.empty())
	{
		// Copied rather than bound by reference, since pop_back destroys the entry.
		const auto [Target, Depth] = Pending.back();
		Pending.pop_back();
		UsdRelationship Next(Core, Target.GetPrimPath(), Target.IsPropertyPath() ? Target.GetNameToken() : TfToken());
		SdfPathVector More;
		// The property path test must come first: with an empty name, Next would stand for the
		// prim itself. The depth limit ends cycles, and a relationship reached at depth 8 is
		// listed as a target itself. One that has no targets adds nothing.
		if (Target.IsPropertyPath() && Depth < 8 && Next.GetTargets(&More))
		{
			for (auto It = More.rbegin(); It != More.rend(); ++It)
			{
				Pending.emplace_back(*It, Depth + 1);
			}
		}
		else if (std::find(OutTargets->begin(), OutTargets->end(), Target) == OutTargets->end())
		{
			OutTargets->push_back(Target);
		}
	}
	return true;
}

bool UsdRelationship::HasAuthoredTargets() const
{
	return IsValid() && ComposeTargets(*Usd_GetPrimData(), *PropertyOf(*this, PropertyName), SdfFieldKeys->TargetPaths, nullptr);
}

PXR_NAMESPACE_CLOSE_SCOPE
