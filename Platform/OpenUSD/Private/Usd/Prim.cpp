/*
 * Answers queries on composed prims, walks the prim tree, and opens and edits stages. Opening a
 * stage builds a core from the root layer, composes it and hands it to the stage; the prims,
 * properties and ranges obtained from the stage share that core. Prim queries read the composed
 * record, and what the record lacks shows up as an empty or false result. Traversal is built on
 * GetFilteredChildren, which applies the predicate and the rules for instances, so iterators and
 * child lists agree on what is visible. Edits go to the layer chosen by the edit target, which
 * UsdEditContext can switch for a scope.
 */
#include "pxr/base/tf/error.h"
#include "pxr/usd/sdf/tokens.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/usd/editContext.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/primRange.h"
#include "pxr/usd/usd/stage.h"

#include "Usd/StageCore.h"

PXR_NAMESPACE_OPEN_SCOPE

bool Usd_PrimFlagsPredicate::operator()(const UsdPrim& Prim) const
{
	// Validity comes first because an invalid prim reports flags of 0, which a predicate that asks
	// for nothing would accept. Instance proxies need separate consent, whatever their flags.
	return Prim.IsValid() && Matches(Prim.Usd_GetFlags()) && (bInstanceProxies || !Prim.IsInstanceProxy());
}

TfToken UsdPrim::GetName() const
{
	return PrimPath.GetNameToken();
}

TfToken UsdPrim::GetTypeName() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data ? Data->TypeName : TfToken();
}

SdfSpecifier UsdPrim::GetSpecifier() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data ? Data->Specifier : SdfSpecifierOver;
}

// Returns 0 for a missing prim, so the flag tests below are false for it without a check of their
// own.
uint32_t UsdPrim::Usd_GetFlags() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data ? Data->Flags : 0;
}

bool UsdPrim::IsPseudoRoot() const { return IsValid() && PrimPath.IsAbsoluteRootPath(); }
bool UsdPrim::IsActive() const { return (Usd_GetFlags() & Usd_PrimActiveFlag) != 0; }
bool UsdPrim::IsDefined() const { return (Usd_GetFlags() & Usd_PrimDefinedFlag) != 0; }
bool UsdPrim::IsAbstract() const { return (Usd_GetFlags() & Usd_PrimAbstractFlag) != 0; }
bool UsdPrim::HasDefiningSpecifier() const { return (Usd_GetFlags() & Usd_PrimHasDefiningSpecifierFlag) != 0; }
bool UsdPrim::IsModel() const { return (Usd_GetFlags() & Usd_PrimModelFlag) != 0; }
bool UsdPrim::IsGroup() const { return (Usd_GetFlags() & Usd_PrimGroupFlag) != 0; }
bool UsdPrim::IsComponent() const { return (Usd_GetFlags() & Usd_PrimComponentFlag) != 0; }
bool UsdPrim::IsInstance() const { return (Usd_GetFlags() & Usd_PrimInstanceFlag) != 0; }

bool UsdPrim::IsInstanceProxy() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data && Data->bInstanceProxy;
}

// The pseudo-root has no parent, so it yields an invalid prim, as does a missing prim.
UsdPrim UsdPrim::GetParent() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data && Data->Parent ? UsdPrim(Core, Data->Parent->Path, TfToken()) : UsdPrim();
}

// The child is looked up before a handle is made, so a missing name yields an empty prim rather
// than a handle with a dangling path.
UsdPrim UsdPrim::GetChild(const TfToken& Name) const
{
	const SdfPath ChildPath = PrimPath.AppendChild(Name);
	return Core && !ChildPath.IsEmpty() && Core->FindPrim(ChildPath) ? UsdPrim(Core, ChildPath, TfToken()) : UsdPrim();
}

UsdPrimSiblingRange UsdPrim::GetFilteredChildren(const Usd_PrimFlagsPredicate& InPredicate) const
{
	UsdPrimSiblingRange Children;
	const Usd_PrimData* Data = Usd_GetPrimData();
	if (!Data)
	{
		return Children;
	}
	// Copied because the proxy setting below may have to change for this call alone.
	Usd_PrimFlagsPredicate Predicate = InPredicate;
	// Below an instance the children are proxies too. Someone who already holds a proxy has chosen
	// to look inside, so the predicate is widened; otherwise the children would all be refused.
	if (Data->bInstanceProxy)
	{
		Predicate.TraverseInstanceProxies(true);
	}
	else if ((Data->Flags & Usd_PrimInstanceFlag) && !Predicate.IncludeInstanceProxiesInTraversal())
	{
		// An instance hides its children unless the predicate asks for instance proxies.
		return Children;
	}
	for (const Usd_PrimData* Child : Data->Children)
	{
		UsdPrim Prim(Core, Child->Path, TfToken());
		if (Predicate(Prim))
		{
			Children.push_back(std::move(Prim));
		}
	}
	return Children;
}

UsdPrimSiblingRange UsdPrim::GetChildren() const
{
	return GetFilteredChildren(UsdPrimDefaultPredicate);
}

// Switches proxies on, so the children of an instance are included, unlike in GetAllDescendants,
// which passes the plain all-prims predicate.
UsdPrimSiblingRange UsdPrim::GetAllChildren() const
{
	return GetFilteredChildren(UsdTraverseInstanceProxies(UsdPrimAllPrimsPredicate));
}

TfTokenVector UsdPrim::GetChildrenNames() const
{
	TfTokenVector Names;
	for (const UsdPrim& Child : GetChildren())
	{
		Names.push_back(Child.GetName());
	}
	return Names;
}

UsdPrimRange UsdPrim::GetDescendants() const
{
	return UsdPrimRange::Descendants(*this, UsdPrimDefaultPredicate);
}

UsdPrimRange UsdPrim::GetAllDescendants() const
{
	return UsdPrimRange::Descendants(*this, UsdPrimAllPrimsPredicate);
}

UsdPrimRange UsdPrim::GetFilteredDescendants(const Usd_PrimFlagsPredicate& Predicate) const
{
	return UsdPrimRange::Descendants(*this, Predicate);
}

// Includes properties that come from the schema alone; GetAuthoredPropertyNames leaves those out
// by requiring at least one spec.
std::vector<UsdProperty> UsdPrim::GetProperties() const
{
	std::vector<UsdProperty> Out;
	if (const Usd_PrimData* Data = Usd_GetPrimData())
	{
		for (const Usd_PropertyData& Property : Data->Properties)
		{
			Out.emplace_back(Core, PrimPath, Property.Name);
		}
	}
	return Out;
}

TfTokenVector UsdPrim::GetPropertyNames() const
{
	TfTokenVector Out;
	if (const Usd_PrimData* Data = Usd_GetPrimData())
	{
		for (const Usd_PropertyData& Property : Data->Properties)
		{
			Out.push_back(Property.Name);
		}
	}
	return Out;
}

TfTokenVector UsdPrim::GetAuthoredPropertyNames() const
{
	TfTokenVector Out;
	if (const Usd_PrimData* Data = Usd_GetPrimData())
	{
		for (const Usd_PropertyData& Property : Data->Properties)
		{
			if (!Property.Specs.empty())
			{
				Out.push_back(Property.Name);
			}
		}
	}
	return Out;
}

// Makes the handle without looking the name up. Callers find out whether the property exists
// through IsValid, which is how HasAttribute and HasRelationship work.
UsdProperty UsdPrim::GetProperty(const TfToken& Name) const
{
	return UsdProperty(Core, PrimPath, Name);
}

namespace
{
	// Builds typed handles for the properties whose spec type matches. T must fit Type, or the
	// handles made here would fail their own IsValid. With bAuthoredOnly, properties known only
	// from the schema are skipped.
	template <class T>
	std::vector<T> PropertiesOfType(const UsdPrim& Prim, SdfSpecType Type, bool bAuthoredOnly)
	{
		std::vector<T> Out;
		if (const Usd_PrimData* Data = Prim.Usd_GetPrimData())
		{
			for (const Usd_PropertyData& Property : Data->Properties)
			{
				if (Property.Type == Type && (!bAuthoredOnly || !Property.Specs.empty()))
				{
					Out.emplace_back(Prim.Usd_GetCore(), Prim.GetPrimPath(), Property.Name);
				}
			}
		}
		return Out;
	}
}

std::vector<UsdAttribute> UsdPrim::GetAttributes() const
{
	return PropertiesOfType<UsdAttribute>(*this, SdfSpecTypeAttribute, false);
}

std::vector<UsdAttribute> UsdPrim::GetAuthoredAttributes() const
{
	return PropertiesOfType<UsdAttribute>(*this, SdfSpecTypeAttribute, true);
}

UsdAttribute UsdPrim::GetAttribute(const TfToken& Name) const
{
	return UsdAttribute(Core, PrimPath, Name);
}

bool UsdPrim::HasAttribute(const TfToken& Name) const
{
	return GetAttribute(Name).IsValid();
}

std::vector<UsdRelationship> UsdPrim::GetRelationships() const
{
	return PropertiesOfType<UsdRelationship>(*this, SdfSpecTypeRelationship, false);
}

std::vector<UsdRelationship> UsdPrim::GetAuthoredRelationships() const
{
	return PropertiesOfType<UsdRelationship>(*this, SdfSpecTypeRelationship, true);
}

UsdRelationship UsdPrim::GetRelationship(const TfToken& Name) const
{
	return UsdRelationship(Core, PrimPath, Name);
}

bool UsdPrim::HasRelationship(const TfToken& Name) const
{
	return GetRelationship(Name).IsValid();
}

TfTokenVector UsdPrim::GetAppliedSchemas() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data ? Data->AppliedSchemas : TfTokenVector();
}

// The colon is part of the prefix compared, so "CollectionAPI" matches "CollectionAPI:lights" but
// not "CollectionAPIExtra". Passing the full "CollectionAPI:lights" asks for that one instance.
bool UsdPrim::HasAPI(const TfToken& SchemaName) const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	if (!Data)
	{
		return false;
	}
	for (const TfToken& Applied : Data->AppliedSchemas)
	{
		// Multiple-apply schemas are listed with their instance name ("CollectionAPI:lights").
		if (Applied == SchemaName || Applied.GetString().rfind(SchemaName.GetString() + ":", 0) == 0)
		{
			return true;
		}
	}
	return false;
}

bool UsdPrim::IsA(const TfToken& SchemaTypeName) const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data && Usd_TypeIsA(Data->TypeName, SchemaTypeName);
}

bool UsdPrim::HasAuthoredReferences() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	if (!Data)
	{
		return false;
	}
	// Looks for the field in any contributing spec, whatever its strength, and doesn't examine the
	// list inside it.
	for (const Usd_SpecRef& Ref : Data->Specs)
	{
		if (Ref.Spec->Find(SdfFieldKeys->References))
		{
			return true;
		}
	}
	return false;
}

bool UsdPrim::HasAuthoredPayloads() const
{
	return (Usd_GetFlags() & Usd_PrimHasPayloadFlag) != 0;
}

std::map<std::string, std::string> UsdPrim::GetVariantSelections() const
{
	const Usd_PrimData* Data = Usd_GetPrimData();
	return Data ? Data->VariantSelections : std::map<std::string, std::string>();
}

UsdPrimRange::UsdPrimRange(const UsdPrim& InStart, const Usd_PrimFlagsPredicate& InPredicate)
	: Start(InStart), Predicate(InPredicate)
{
}

// Same as a plain range, but the start prim is only a point of departure and isn't returned.
UsdPrimRange UsdPrimRange::Descendants(const UsdPrim& Start, const Usd_PrimFlagsPredicate& Predicate)
{
	UsdPrimRange Range(Start, Predicate);
	Range.bSkipStart = true;
	return Range;
}

UsdPrimRange::iterator UsdPrimRange::begin() const
{
	iterator It;
	if (!Start.IsValid())
	{
		return It;
	}
	// The iterator points back at the range for its predicate, so the range must outlive it. Keep
	// a range returned by value in a variable before calling begin() by hand.
	It.Range = this;
	// Stands on the start prim and steps once, which lands on its first accepted child or ends the
	// walk. The start isn't tested against the predicate here, so the pseudo-root needn't match
	// it.
	if (bSkipStart || Start.IsPseudoRoot())
	{
		It.Current = Start;
		It.bPruneChildren = false;
		++It;
		return It;
	}
	// A start prim that fails the predicate empties the whole range; its descendants aren't tried.
	if (!Predicate(Start))
	{
		return iterator();
	}
	It.Current = Start;
	return It;
}

// Walks depth first, parents before children. Each stack entry holds a list of siblings and the
// index of the next one to visit. With /A holding /A/B, and /D beside /A, the order is /A, /A/B,
// /D: the list holding /A/B is used up and popped, and the outer list goes on at index 1.
UsdPrimRange::iterator& UsdPrimRange::iterator::operator++()
{
	if (!Range)
	{
		return *this;
	}
	if (!bPruneChildren)
	{
		UsdPrimSiblingRange Children = Current.GetFilteredChildren(Range->Predicate);
		if (!Children.empty())
		{
			Stack.emplace_back(std::move(Children), 0);
		}
	}
	// Pruning applies to the current prim only, so the request is cleared before moving on.
	bPruneChildren = false;
	while (!Stack.empty())
	{
		// Bound by reference so that the index increment below is kept in the stack entry.
		auto& [Children, Index] = Stack.back();
		if (Index < Children.size())
		{
			Current = Children[Index++];
			return *this;
		}
		Stack.pop_back();
	}
	*this = iterator();
	// By now the iterator has been reset to a default one, the same value begin() gives for an
	// empty range.
	return *this;
}

UsdStage::UsdStage(std::shared_ptr<Usd_StageCore> InCore) : Core(std::move(InCore)) {}

UsdStage::~UsdStage() = default;

UsdStageRefPtr UsdStage::Open(const std::string& FilePath, InitialLoadSet Load)
{
	SdfLayerRefPtr Root = SdfLayer::FindOrOpen(FilePath);
	return Root ? Open(Root, Load) : nullptr;
}

UsdStageRefPtr UsdStage::Open(const SdfLayerHandle& RootLayer, InitialLoadSet Load)
{
	if (!RootLayer)
	{
		TfPostError("cannot open a stage without a root layer");
		return nullptr;
	}
	// The layers and the edit target must be in place before Compose runs. A stage is made only
	// once that succeeds, so a failure returns null and the core is released.
	auto Core = std::make_shared<Usd_StageCore>();
	Core->RootLayer = RootLayer;
	Core->SessionLayer = SdfLayer::CreateAnonymous("session");
	Core->EditTarget = UsdEditTarget(RootLayer);
	Core->LayersByIdentifier[RootLayer->GetIdentifier()] = RootLayer;
	std::string Error;
	if (!Core->Compose(&Error))
	{
		TfPostError(RootLayer->GetIdentifier() + ": " + Error);
		return nullptr;
	}
	auto Stage = std::make_shared<UsdStage>(Core);
	// The stage owns the core and the core refers back weakly. A strong reference here would form
	// a cycle and neither would be freed.
	Core->Owner = Stage;
	return Stage;
}

SdfLayerHandle UsdStage::GetRootLayer() const { return Core->RootLayer; }
SdfLayerHandle UsdStage::GetSessionLayer() const { return Core->SessionLayer; }

SdfLayerHandleVector UsdStage::GetLayerStack(bool bIncludeSessionLayers) const
{
	SdfLayerHandleVector Out;
	for (const SdfLayerRefPtr& Layer : Core->RootStack->Layers)
	{
		if (bIncludeSessionLayers || !Layer->IsAnonymous())
		{
			Out.push_back(Layer);
		}
	}
	return Out;
}

SdfLayerHandleVector UsdStage::GetUsedLayers() const
{
	// Open doesn't put the session layer into the identifier map, so it is added in front by hand.
	SdfLayerHandleVector Out{Core->SessionLayer};
	for (const auto& [Identifier, Layer] : Core->LayersByIdentifier)
	{
		Out.push_back(Layer);
	}
	return Out;
}

UsdPrim UsdStage::GetPseudoRoot() const
{
	return UsdPrim(Core, SdfPath::AbsoluteRootPath(), TfToken());
}

UsdPrim UsdStage::GetDefaultPrim() const
{
	const std::string Name = Core->RootLayer->GetDefaultPrim().GetString();
	if (Name.empty())
	{
		return UsdPrim();
	}
	// The default prim may be given as a bare name or a full path: "World" becomes "/World", while
	// "/Set/World" is used as it is.
	return GetPrimAtPath(SdfPath(Name[0] == '/' ? Name : "/" + Name));
}

bool UsdStage::HasDefaultPrim() const
{
	return GetDefaultPrim().IsValid();
}

UsdPrim UsdStage::GetPrimAtPath(const SdfPath& Path) const
{
	// Relative paths and property paths are turned away before the lookup, so a prim returned here
	// existed at the time of the call.
	if (!Path.IsAbsolutePath() || !(Path.IsPrimPath() || Path.IsAbsoluteRootPath()) || !Core->FindPrim(Path))
	{
		return UsdPrim();
	}
	return UsdPrim(Core, Path, TfToken());
}

UsdObject UsdStage::GetObjectAtPath(const SdfPath& Path) const
{
	if (Path.IsPropertyPath())
	{
		UsdProperty Property(Core, Path.GetPrimPath(), Path.GetNameToken());
		// A missing property gives an empty object. GetAttributeAtPath and GetRelationshipAtPath
		// differ: they return a handle for any property path and leave the IsValid test to the
		// caller.
		return Property.IsValid() ? UsdObject(Property) : UsdObject();
	}
	return GetPrimAtPath(Path);
}

UsdAttribute UsdStage::GetAttributeAtPath(const SdfPath& Path) const
{
	return Path.IsPropertyPath() ? UsdAttribute(Core, Path.GetPrimPath(), Path.GetNameToken()) : UsdAttribute();
}

UsdRelationship UsdStage::GetRelationshipAtPath(const SdfPath& Path) const
{
	return Path.IsPropertyPath() ? UsdRelationship(Core, Path.GetPrimPath(), Path.GetNameToken()) : UsdRelationship();
}

UsdPrimRange UsdStage::Traverse() const
{
	// Starting from the descendants keeps the pseudo-root itself out of the results.
	return UsdPrimRange::Descendants(GetPseudoRoot(), UsdPrimDefaultPredicate);
}

UsdPrimRange UsdStage::Traverse(const Usd_PrimFlagsPredicate& Predicate) const
{
	return UsdPrimRange::Descendants(GetPseudoRoot(), Predicate);
}

UsdPrimRange UsdStage::TraverseAll() const
{
	return UsdPrimRange::Descendants(GetPseudoRoot(), UsdPrimAllPrimsPredicate);
}

bool UsdStage::GetMetadata(const TfToken& Key, VtValue* OutValue) const
{
	// The session layer is asked first, so its value overrides the root layer's. The first value
	// found is returned whole; dictionaries aren't merged as they are for prims.
	for (const SdfLayerRefPtr& Layer : {Core->SessionLayer, Core->RootLayer})
	{
		VtValue Value;
		if (Layer->HasField(SdfPath::AbsoluteRootPath(), Key, &Value))
		{
			if (OutValue)
			{
				*OutValue = Value;
			}
			return true;
		}
	}
	return false;
}

bool UsdStage::HasAuthoredMetadata(const TfToken& Key) const
{
	return GetMetadata(Key, nullptr);
}

UsdEditTarget UsdStage::GetEditTarget() const
{
	return Core->EditTarget;
}

void UsdStage::SetEditTarget(const UsdEditTarget& Target)
{
	// An invalid target is ignored and the current one stays in force.
	if (Target.IsValid())
	{
		Core->EditTarget = Target;
	}
}

UsdEditContext::UsdEditContext(const UsdStagePtr& InStage, const UsdEditTarget& Target) : Stage(InStage)
{
	if (Stage)
	{
		// The old target has to be saved before the switch. The destructor puts it back, so nested
		// contexts unwind to the target that was set before each of them.
		Previous = Stage->GetEditTarget();
		Stage->SetEditTarget(Target);
	}
}

UsdEditContext::~UsdEditContext()
{
	if (Stage)
	{
		Stage->SetEditTarget(Previous);
	}
}

// Fails if the field is missing or holds something other than a token, and then leaves OutKind
// untouched. OutKind must not be null.
bool UsdModelAPI::GetKind(TfToken* OutKind) const
{
	VtValue Value;
	if (!Prim.GetMetadata(SdfFieldKeys->Kind, &Value) || !Value.IsHolding<TfToken>())
	{
		return false;
	}
	*OutKind = Value.UncheckedGet<TfToken>();
	return true;
}

// Goes through the prim's SetMetadata, so the edit lands in the edit target's layer and recomposes
// the stage, and instance proxies are refused.
bool UsdModelAPI::SetKind(const TfToken& Kind) const
{
	return Prim.SetMetadata(SdfFieldKeys->Kind, VtValue(Kind));
}

bool UsdModelAPI::IsModel() const
{
	return Prim.IsModel();
}

bool UsdModelAPI::IsGroup() const
{
	return Prim.IsGroup();
}

PXR_NAMESPACE_CLOSE_SCOPE
