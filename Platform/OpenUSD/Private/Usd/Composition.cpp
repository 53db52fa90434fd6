/*
 * Builds the prim tree of a stage from its layers and answers lookups on the result. Compose drops
 * the old tree and runs FComposer, which stacks the session and root layers and then walks the
 * prims from the pseudo-root down. For each child it gathers the contributing sites as nodes,
 * following variants, references and payloads, lists the specs found there, and resolves flags and
 * then properties from them. Nodes and specs are kept strongest first, and that order decides
 * which opinion wins. The first failure stops the whole pass, and Compose then leaves no prims
 * behind.
 */
#include "pxr/base/tf/errorMark.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/kind/registry.h"
#include "pxr/usd/sdf/listOp.h"
#include "pxr/usd/sdf/tokens.h"
#include "pxr/usd/usd/primFlags.h"

#include "Usd/StageCore.h"

#include <algorithm>
#include <cctype>
#include <set>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	struct FLayerSpec
	{
		const SdfLayer* Layer;
		const Sdf_Spec* Spec;
	};

	// Applies one layer's list edit to the list weaker layers made, remembering which layer
	// brought each item (asset paths of references are anchored to it).
	template <class T>
	void ApplyTracked(const SdfListOp<T>& Op, const SdfLayer* Layer, std::vector<std::pair<T, const SdfLayer*>>* Items)
	{
		auto Find = [Items](const T& Item)
		{
			return std::find_if(Items->begin(), Items->end(), [&Item](const auto& Entry) { return Entry.first == Item; });
		};
		// An explicit list replaces whatever the weaker layers built, so no other edit of this op
		// is looked at. Repeated items are kept once, at their first position.
		if (Op.IsExplicit())
		{
			Items->clear();
			for (const T& Item : Op.GetExplicitItems())
			{
				if (Find(Item) == Items->end())
				{
					Items->emplace_back(Item, Layer);
				}
			}
			return;
		}
		for (const T& Item : Op.GetDeletedItems())
		{
			const auto Found = Find(Item);
			if (Found != Items->end())
			{
				Items->erase(Found);
			}
		}
		// An added item that is already present keeps its place and its weaker layer. Prepended
		// and appended items are moved instead, and take this layer as their anchor.
		for (const T& Item : Op.GetAddedItems())
		{
			if (Find(Item) == Items->end())
			{
				Items->emplace_back(Item, Layer);
			}
		}
		const auto& Prepended = Op.GetPrependedItems();
		// Walking backwards while inserting at the front keeps the authored order: prepending [X,
		// Y] to [A, Y] gives [Y, A] and then [X, Y, A].
		for (auto It = Prepended.rbegin(); It != Prepended.rend(); ++It)
		{
			const auto Found = Find(*It);
			if (Found != Items->end())
			{
				Items->erase(Found);
			}
			Items->insert(Items->begin(), {*It, Layer});
		}
		for (const T& Item : Op.GetAppendedItems())
		{
			const auto Found = Find(Item);
			if (Found != Items->end())
			{
				Items->erase(Found);
			}
			Items->emplace_back(Item, Layer);
		}
	}

	// Specs must come in strongest first. The edits are applied from the other end, because each
	// one changes the list that the weaker ones left. A field holding another type is passed over.
	template <class T>
	std::vector<std::pair<T, const SdfLayer*>> ComposeListField(const std::vector<FLayerSpec>& Specs, const TfToken& Field)
	{
		std::vector<std::pair<T, const SdfLayer*>> Items;
		for (auto It = Specs.rbegin(); It != Specs.rend(); ++It)
		{
			const VtValue* Value = It->Spec->Find(Field);
			if (Value && Value->IsHolding<SdfListOp<T>>())
			{
				ApplyTracked(Value->UncheckedGet<SdfListOp<T>>(), It->Layer, &Items);
			}
		}
		return Items;
	}

	// Names stand in order of first appearance, weak to strong: [A, B] under [B, C] gives [A, B,
	// C]. The order fields are applied only once the union is complete, weakest first, so the
	// strongest has the last word and can also place names from other layers.
	std::vector<TfToken> OrderedUnion(const std::vector<const Sdf_Spec*>& WeakToStrong, const TfToken& Field, const TfToken& OrderField)
	{
		std::vector<TfToken> Names;
		std::set<TfToken> Seen;
		for (const Sdf_Spec* Spec : WeakToStrong)
		{
			if (const VtValue* Value = Spec->Find(Field); Value && Value->IsHolding<std::vector<TfToken>>())
			{
				for (const TfToken& Name : Value->UncheckedGet<std::vector<TfToken>>())
				{
					if (Seen.insert(Name).second)
					{
						Names.push_back(Name);
					}
				}
			}
		}
		for (const Sdf_Spec* Spec : WeakToStrong)
		{
			if (const VtValue* Value = Spec->Find(OrderField); Value && Value->IsHolding<std::vector<TfToken>>())
			{
				SdfTokenListOp Reorder;
				Reorder.SetOrderedItems(Value->UncheckedGet<std::vector<TfToken>>());
				Reorder.ApplyOperations(&Names);
			}
		}
		return Names;
	}

	// Names in the dictionary order OpenUSD sorts properties in: case-insensitive, digits by value.
	bool DictionaryLess(const std::string& A, const std::string& B)
	{
		size_t I = 0, J = 0;
		while (I < A.size() && J < B.size())
		{
			// The cast matters: std::isdigit and std::tolower are undefined for negative values,
			// which a plain char can have for bytes above 127.
			const unsigned char CA = static_cast<unsigned char>(A[I]);
			const unsigned char CB = static_cast<unsigned char>(B[J]);
			if (std::isdigit(CA) && std::isdigit(CB))
			{
				size_t EndA = I, EndB = J;
				while (EndA < A.size() && std::isdigit(static_cast<unsigned char>(A[EndA])))
				{
					++EndA;
				}
				while (EndB < B.size() && std::isdigit(static_cast<unsigned char>(B[EndB])))
				{
					++EndB;
				}
				// Digit runs are compared as text without leading zeros, by length and then by
				// characters, so a run too long for an integer type cannot overflow. "a2" sorts
				// before "a10" because it has one digit against two. The last digit is kept, so
				// "000" counts as "0".
				std::string_view NA(A.data() + I, EndA - I), NB(B.data() + J, EndB - J);
				while (NA.size() > 1 && NA[0] == '0')
				{
					NA.remove_prefix(1);
				}
				while (NB.size() > 1 && NB[0] == '0')
				{
					NB.remove_prefix(1);
				}
				if (NA.size() != NB.size())
				{
					return NA.size() < NB.size();
				}
				if (NA != NB)
				{
					return NA < NB;
				}
				I = EndA;
				J = EndB;
				continue;
			}
			const int LA = std::tolower(CA), LB = std::tolower(CB);
			if (LA != LB)
			{
				return LA < LB;
			}
			++I;
			++J;
		}
		if (A.size() - I != B.size() - J)
		{
			return A.size() - I < B.size() - J;
		}
		// Names that reach this point differ at most in case or leading zeros, such as "Foo" and
		// "foo". The plain comparison gives them a fixed order, so the sorted result does not
		// depend on the input order.
		return A < B;
	}

	class FComposer
	{
	public:
		explicit FComposer(Usd_StageCore& InCore) : Core(InCore) {}

		bool Run(std::string* OutError)
		{
			const bool bOk = RunInner();
			if (!bOk)
			{
				*OutError = Error.empty() ? "the stage could not be composed" : Error;
			}
			return bOk;
		}

	private:
		Usd_StageCore& Core;
		std::string Error;
		// Keyed by the layer a stack starts from, so that arcs to the same layer share one stack.
		// The stacks themselves are owned by Core.Stacks.
		std::map<const SdfLayer*, const Usd_LayerStack*> StackOfLayer;

		// Keeps only the first message, which comes from the innermost cause, and returns false so
		// that callers can return the call itself. RunInner detects a failed child by looking at
		// Error, so each failing path below ComposeChild has to pass through here.
		bool Fail(const std::string& Text)
		{
			if (Error.empty())
			{
				Error = Text;
			}
			return false;
		}

		static std::string NameOf(const SdfLayer& Layer)
		{
			return Layer.IsAnonymous() ? std::string("the session layer") : Layer.GetIdentifier();
		}

		SdfLayerRefPtr OpenLayer(const std::string& AssetPath, const SdfLayer& Anchor)
		{
			if (Anchor.GetAnchorPath().empty())
			{
				Fail("@" + AssetPath + "@ is named by a layer that is not a file");
				return nullptr;
			}
			const std::string Identifier = ArGetResolver().CreateIdentifier(AssetPath, ArResolvedPath(Anchor.GetAnchorPath()));
			if (Identifier.empty())
			{
				Fail("@" + AssetPath + "@, named by " + NameOf(Anchor) +
					", is outside its package or folder (only relative paths to files inside it are read)");
				return nullptr;
			}
			// One identifier gives one layer object, which the sublayer cycle test and
			// StackOfLayer rely on, since both compare pointers. Compose does not clear this map,
			// so layers opened by an earlier pass are reused and count towards the limit.
			const auto Found = Core.LayersByIdentifier.find(Identifier);
			if (Found != Core.LayersByIdentifier.end())
			{
				return Found->second;
			}
			if (Core.LayersByIdentifier.size() >= UsdMaxLayersPerStage)
			{
				Fail("the stage uses more than " + std::to_string(UsdMaxLayersPerStage) + " layers");
				return nullptr;
			}
			if (ArGetResolver().Resolve(Identifier).IsEmpty())
			{
				Fail("@" + AssetPath + "@, named by " + NameOf(Anchor) + ", does not exist");
				return nullptr;
			}
			// The mark has to exist before the open: TfPostError keeps a message only while a mark
			// is alive, and a mark sees only what is posted after it.
			TfErrorMark Mark;
			SdfLayerRefPtr Layer = SdfLayer::FindOrOpen(Identifier);
			if (!Layer)
			{
				Fail("@" + AssetPath + "@, named by " + NameOf(Anchor) + ", could not be read: " + Mark.GetFirstCommentary());
				return nullptr;
			}
			Core.LayersByIdentifier[Identifier] = Layer;
			return Layer;
		}

		// Puts a layer before its sublayers, which gives strength order: A with sublayers B and C,
		// where B has D, becomes A, B, D, C. Chain holds only the layers on the way down to this
		// one, so a layer may occur in two branches but not below itself.
		bool AppendStack(const SdfLayerRefPtr& Layer, std::vector<SdfLayerRefPtr>* Out, std::vector<const SdfLayer*>* Chain)
		{
			if (std::find(Chain->begin(), Chain->end(), Layer.get()) != Chain->end())
			{
				return Fail(NameOf(*Layer) + " is its own sublayer");
			}
			if (Chain->size() > size_t(UsdMaxArcDepth))
			{
				return Fail("sublayers nest deeper than " + std::to_string(UsdMaxArcDepth) + " levels");
			}
			Out->push_back(Layer);
			Chain->push_back(Layer.get());
			for (const std::string& SubPath : Layer->GetSubLayerPaths())
			{
				SdfLayerRefPtr Sub = OpenLayer(SubPath, *Layer);
				if (!Sub || !AppendStack(Sub, Out, Chain))
				{
					return false;
				}
			}
			Chain->pop_back();
			return true;
		}

		// A stack is remembered only when all of its layers were read. Nodes keep the raw pointer,
		// so the stacks are held through unique_ptr and their addresses stay the same while
		// Core.Stacks grows.
		const Usd_LayerStack* StackFor(const SdfLayerRefPtr& Root)
		{
			const auto Found = StackOfLayer.find(Root.get());
			if (Found != StackOfLayer.end())
			{
				return Found->second;
			}
			auto Stack = std::make_unique<Usd_LayerStack>();
			std::vector<const SdfLayer*> Chain;
			if (!AppendStack(Root, &Stack->Layers, &Chain))
			{
				return nullptr;
			}
			const Usd_LayerStack* Result = Stack.get();
			Core.Stacks.push_back(std::move(Stack));
			StackOfLayer[Root.get()] = Result;
			return Result;
		}

		static std::vector<FLayerSpec> SpecsAt(const Usd_LayerStack& Stack, const SdfPath& Site)
		{
			std::vector<FLayerSpec> Specs;
			for (const SdfLayerRefPtr& Layer : Stack.Layers)
			{
				if (const Sdf_Spec* Spec = Layer->GetSpec(Site))
				{
					Specs.push_back({Layer.get(), Spec});
				}
			}
			return Specs;
		}

		// Takes the first selection found in the nodes gathered so far, so the choice of a
		// referencing prim beats one made inside the referenced asset. An authored empty selection
		// also ends the search and hides weaker choices; AddNode then skips the set.
		std::string SelectionFor(const std::string& Set, const std::vector<Usd_Node>& Nodes)
		{
			for (const Usd_Node& Node : Nodes)
			{
				for (const FLayerSpec& Spec : SpecsAt(*Node.Stack, Node.Site))
				{
					const VtValue* Value = Spec.Spec->Find(SdfFieldKeys->VariantSelection);
					if (Value && Value->IsHolding<SdfVariantSelectionMap>())
					{
						const auto& Map = Value->UncheckedGet<SdfVariantSelectionMap>();
						const auto Found = Map.find(Set);
						if (Found != Map.end())
						{
							return Found->second;
						}
					}
				}
			}
			return std::string();
		}

		// Runs for each node, so a use inside a referenced layer or a selected variant fails the
		// stage too. Relocates are refused by the mere presence of the field, whatever it holds.
		bool RefuseUnsupported(const std::vector<FLayerSpec>& Specs, const SdfPath& StagePath)
		{
			for (const FLayerSpec& Spec : Specs)
			{
				if (const VtValue* Inherits = Spec.Spec->Find(SdfFieldKeys->InheritPaths);
					Inherits && Inherits->IsHolding<SdfPathListOp>() && Inherits->UncheckedGet<SdfPathListOp>().HasKeys())
				{
					return Fail(StagePath.GetString() + " uses inherits (in " + NameOf(*Spec.Layer) + "), which this reader does not compose");
				}
				if (const VtValue* Specializes = Spec.Spec->Find(SdfFieldKeys->Specializes);
					Specializes && Specializes->IsHolding<SdfPathListOp>() && Specializes->UncheckedGet<SdfPathListOp>().HasKeys())
				{
					return Fail(StagePath.GetString() + " uses specializes (in " + NameOf(*Spec.Layer) + "), which this reader does not compose");
				}
				if (Spec.Spec->Find(SdfFieldKeys->Relocates))
				{
					return Fail(NameOf(*Spec.Layer) + " uses relocates, which this reader does not compose");
				}
			}
			return true;
		}

		template <class ArcT>
		bool AddArcs(std::vector<Usd_Node>& Nodes, const Usd_Node& Node, const std::vector<FLayerSpec>& Specs, const TfToken& Field,
			const char* ArcName, const SdfPath& StagePath, int Depth, std::map<std::string, std::string>* Selections)
		{
			for (const auto& [Arc, Layer] : ComposeListField<ArcT>(Specs, Field))
			{
				// An arc without an asset path stays in the layer stack of the node that holds it.
				const Usd_LayerStack* TargetStack = Node.Stack;
				if (!Arc.GetAssetPath().empty())
				{
					SdfLayerRefPtr Target = OpenLayer(Arc.GetAssetPath(), *Layer);
					if (!Target || !(TargetStack = StackFor(Target)))
					{
						return false;
					}
				}
				SdfPath TargetPath = Arc.GetPrimPath();
				const std::string Label = std::string(ArcName) + " @" + Arc.GetAssetPath() + "@<" + TargetPath.GetString() + "> of " + StagePath.GetString();
				if (TargetPath.IsEmpty())
				{
					if (Arc.GetAssetPath().empty())
					{
						return Fail("the internal " + Label + " names no prim");
					}
					// Only the first layer of the target stack is asked. A default prim "Chair"
					// becomes "/Chair", while "/Lib/Chair" is used as it stands.
					const TfToken DefaultPrim = TargetStack->Layers.front()->GetDefaultPrim();
					TargetPath = DefaultPrim.IsEmpty() ? SdfPath() : SdfPath(DefaultPrim.GetString()[0] == '/' ? DefaultPrim.GetString() : "/" + DefaultPrim.GetString());
					if (TargetPath.IsEmpty())
					{
						return Fail("the " + Label + " names a layer without a default prim");
					}
				}
				if (!TargetPath.IsAbsolutePath() || !TargetPath.IsPrimPath() || TargetPath.ContainsPrimVariantSelection())
				{
					return Fail("the " + Label + " does not name a prim");
				}
				if (SpecsAt(*TargetStack, TargetPath).empty())
				{
					return Fail("the " + Label + " names a prim that does not exist");
				}
				// A new path mapping starts here, from the target prim to the stage prim. Variant
				// nodes and child prims below carry it on unchanged.
				if (!AddNode(Nodes, Usd_Node{TargetStack, TargetPath, TargetPath, StagePath, true}, StagePath, Depth + 1, Selections))
				{
					return false;
				}
			}
			return true;
		}

		// Appends the node and then what it brings in, depth first: selected variants, references,
		// payloads. The position in Nodes is the strength, so this order must stay. Node must not
		// refer to an element of Nodes, because push_back can move the elements while Node is
		// still in use.
		bool AddNode(std::vector<Usd_Node>& Nodes, const Usd_Node& Node, const SdfPath& StagePath, int Depth,
			std::map<std::string, std::string>* Selections)
		{
			// Cycles of arcs have no test of their own. When A references B and B references A,
			// the recursion runs until this limit or the node limit stops it. Variant steps count
			// as levels too.
			if (Depth > UsdMaxArcDepth)
			{
				return Fail("the composition arcs of " + StagePath.GetString() + " nest deeper than " + std::to_string(UsdMaxArcDepth) +
					" levels (is a reference a cycle?)");
			}
			if (Nodes.size() >= UsdMaxNodesPerPrim)
			{
				return Fail(StagePath.GetString() + " is composed from more than " + std::to_string(UsdMaxNodesPerPrim) + " sources");
			}
			Nodes.push_back(Node);
			const std::vector<FLayerSpec> Specs = SpecsAt(*Node.Stack, Node.Site);
			if (!RefuseUnsupported(Specs, StagePath))
			{
				return false;
			}
			std::vector<std::string> SetNames;
			for (const auto& [Name, Layer] : ComposeListField<std::string>(Specs, SdfFieldKeys->VariantSetNames))
			{
				SetNames.push_back(Name);
			}
			// Without composed set names, the sets are taken from the variant set children
			// instead, weakest layer first and each name once.
			if (SetNames.empty())
			{
				for (auto It = Specs.rbegin(); It != Specs.rend(); ++It)
				{
					const VtValue* Value = It->Spec->Find(SdfFieldKeys->VariantSetChildren);
					if (Value && Value->IsHolding<std::vector<TfToken>>())
					{
						for (const TfToken& Name : Value->UncheckedGet<std::vector<TfToken>>())
						{
							if (std::find(SetNames.begin(), SetNames.end(), Name.GetString()) == SetNames.end())
							{
								SetNames.push_back(Name.GetString());
							}
						}
					}
				}
			}
			for (const std::string& Set : SetNames)
			{
				// Asked anew for each set, because a variant added for an earlier set may hold the
				// selection for a later one.
				const std::string Selection = SelectionFor(Set, Nodes);
				if (Selection.empty())
				{
					continue;
				}
				Selections->emplace(Set, Selection);
				const SdfPath VariantSite = Node.Site.AppendVariantSelection(Set, Selection);
				// A selected variant that this stack does not have is skipped without an error,
				// though the selection stays recorded. The new node keeps the prim's own mapping,
				// because a variant's contents appear at the same stage path as the prim.
				if (!VariantSite.IsEmpty() && !SpecsAt(*Node.Stack, VariantSite).empty() &&
					!AddNode(Nodes, Usd_Node{Node.Stack, VariantSite, Node.MapSource, Node.MapTarget, Node.bFromArc}, StagePath, Depth + 1, Selections))
				{
					return false;
				}
			}
			return AddArcs<SdfReference>(Nodes, Node, Specs, SdfFieldKeys->References, "reference", StagePath, Depth, Selections) &&
				AddArcs<SdfPayload>(Nodes, Node, Specs, SdfFieldKeys->Payload, "payload", StagePath, Depth, Selections);
		}

		static bool StackHasSpec(const Usd_LayerStack& Stack, const SdfPath& Site)
		{
			for (const SdfLayerRefPtr& Layer : Stack.Layers)
			{
				if (Layer->HasSpec(Site))
				{
					return true;
				}
			}
			return false;
		}

		// Each entry stores the index of its node, through which ComposeProperties finds the site
		// again, so Nodes must not be reordered after this call.
		void FillSpecs(Usd_PrimData& Prim)
		{
			for (uint32_t Index = 0; Index < Prim.Nodes.size(); ++Index)
			{
				const Usd_Node& Node = Prim.Nodes[Index];
				for (const SdfLayerRefPtr& Layer : Node.Stack->Layers)
				{
					if (const Sdf_Spec* Spec = Layer->GetSpec(Node.Site))
					{
						Prim.Specs.push_back(Usd_SpecRef{Layer.get(), Spec, Index});
						Prim.bHasArcs = Prim.bHasArcs || Node.bFromArc || Node.Site.ContainsPrimVariantSelection();
					}
				}
			}
		}

		// Several flags pass down from the parent, so the parent must be resolved first. For type
		// name, active and instanceable, the strongest spec with a usable value decides.
		void ResolvePrim(Usd_PrimData& Prim)
		{
			const Usd_PrimData& Parent = *Prim.Parent;
			bool bSpecifierFound = false;
			bool bActive = true;
			bool bActiveFound = false;
			bool bInstanceable = false;
			bool bInstanceableFound = false;
			for (const Usd_SpecRef& Ref : Prim.Specs)
			{
				if (const VtValue* Value = Ref.Spec->Find(SdfFieldKeys->Specifier); Value && Value->IsHolding<SdfSpecifier>())
				{
					const SdfSpecifier Specifier = Value->UncheckedGet<SdfSpecifier>();
					// An over says nothing about the specifier, so the search goes on: a strong
					// over on top of a weaker def leaves the prim a def.
					if (!bSpecifierFound && Specifier != SdfSpecifierOver)
					{
						Prim.Specifier = Specifier;
						bSpecifierFound = true;
					}
				}
				if (Prim.TypeName.IsEmpty())
				{
					if (const VtValue* Value = Ref.Spec->Find(SdfFieldKeys->TypeName); Value && Value->IsHolding<TfToken>())
					{
						Prim.TypeName = Value->UncheckedGet<TfToken>();
					}
				}
				if (!bActiveFound)
				{
					if (const VtValue* Value = Ref.Spec->Find(SdfFieldKeys->Active); Value && Value->IsHolding<bool>())
					{
						bActive = Value->UncheckedGet<bool>();
						bActiveFound = true;
					}
				}
				if (!bInstanceableFound)
				{
					if (const VtValue* Value = Ref.Spec->Find(SdfFieldKeys->Instanceable); Value && Value->IsHolding<bool>())
					{
						bInstanceable = Value->UncheckedGet<bool>();
						bInstanceableFound = true;
					}
				}
			}
			std::vector<FLayerSpec> Specs;
			for (const Usd_SpecRef& Ref : Prim.Specs)
			{
				Specs.push_back({Ref.Layer, Ref.Spec});
			}
			for (const auto& [Name, Layer] : ComposeListField<TfToken>(Specs, SdfFieldKeys->ApiSchemas))
			{
				Prim.AppliedSchemas.push_back(Name);
			}
			const TfToken Kind = Prim.ResolveField(SdfFieldKeys->Kind).GetWithDefault<TfToken>();
			const bool bParentIsModelRoot = Parent.Path.IsAbsoluteRootPath() || (Parent.Flags & Usd_PrimGroupFlag);
			// Loaded is set on each prim because AddNode follows payloads unconditionally.
			uint32_t Flags = Usd_PrimLoadedFlag;
			if (bActive && (Parent.Flags & Usd_PrimActiveFlag))
			{
				Flags |= Usd_PrimActiveFlag;
			}
			if (Prim.Specifier != SdfSpecifierOver)
			{
				Flags |= Usd_PrimHasDefiningSpecifierFlag;
				if (Parent.Flags & Usd_PrimDefinedFlag)
				{
					Flags |= Usd_PrimDefinedFlag;
				}
			}
			if (Prim.Specifier == SdfSpecifierClass || (Parent.Flags & Usd_PrimAbstractFlag))
			{
				Flags |= Usd_PrimAbstractFlag;
			}
			// The model hierarchy must be unbroken from the root. With kind group on /World and
			// component on /World/Chair, both are models, but a component below Chair is not,
			// since Chair carries no group flag.
			if (bParentIsModelRoot && !Kind.IsEmpty() && KindRegistry::IsA(Kind, KindTokens->model))
			{
				Flags |= Usd_PrimModelFlag;
				if (KindRegistry::IsA(Kind, KindTokens->group))
				{
					Flags |= Usd_PrimGroupFlag;
				}
				if (Kind == KindTokens->component)
				{
					Flags |= Usd_PrimComponentFlag;
				}
			}
			Prim.bInstanceProxy = (Parent.Flags & Usd_PrimInstanceFlag) || Parent.bInstanceProxy;
			// An instanceable prim needs specs from an arc or a variant to become an instance.
			// Below another instance it stays a proxy and does not start an instance of its own.
			if (bInstanceable && Prim.bHasArcs && !Prim.bInstanceProxy)
			{
				Flags |= Usd_PrimInstanceFlag;
			}
			if (!Specs.empty() && !ComposeListField<SdfPayload>(Specs, SdfFieldKeys->Payload).empty())
			{
				Flags |= Usd_PrimHasPayloadFlag;
			}
			Prim.Flags = Flags;
		}

		void ComposeProperties(Usd_PrimData& Prim)
		{
			std::vector<const Sdf_Spec*> WeakToStrong;
			for (auto It = Prim.Specs.rbegin(); It != Prim.Specs.rend(); ++It)
			{
				WeakToStrong.push_back(It->Spec);
			}
			// The order of the names does not matter here, since the finished properties are
			// sorted at the end.
			std::vector<TfToken> Names = OrderedUnion(WeakToStrong, SdfFieldKeys->Properties, TfToken());
			std::vector<const Usd_BuiltinProperty*> Builtins;
			const auto AddBuiltins = [&](const std::vector<Usd_BuiltinProperty>* List)
			{
				if (List)
				{
					for (const Usd_BuiltinProperty& Builtin : *List)
					{
						Builtins.push_back(&Builtin);
					}
				}
			};
			AddBuiltins(Usd_BuiltinsOfType(Prim.TypeName));
			for (const TfToken& Api : Prim.AppliedSchemas)
			{
				AddBuiltins(Usd_BuiltinsOfApi(Api));
			}
			for (const Usd_BuiltinProperty* Builtin : Builtins)
			{
				if (std::find(Names.begin(), Names.end(), Builtin->Name) == Names.end())
				{
					Names.push_back(Builtin->Name);
				}
			}
			for (const TfToken& Name : Names)
			{
				Usd_PropertyData Property;
				Property.Name = Name;
				bool bTyped = false;
				for (const Usd_SpecRef& Ref : Prim.Specs)
				{
					const SdfPath Path = Prim.Nodes[Ref.Node].Site.AppendProperty(Name);
					const Sdf_Spec* Spec = Ref.Layer->GetSpec(Path);
					if (!Spec || (Spec->Type != SdfSpecTypeAttribute && Spec->Type != SdfSpecTypeRelationship))
					{
						continue;
					}
					// The strongest spec settles whether this is an attribute or a relationship.
					// Weaker specs of the other type are left out, so Property.Specs holds one
					// type only.
					if (!bTyped)
					{
						Property.Type = Spec->Type;
						bTyped = true;
					}
					if (Spec->Type == Property.Type)
					{
						Property.Specs.push_back(Usd_SpecRef{Ref.Layer, Spec, Ref.Node});
					}
				}
				// Built-ins of the prim type were listed before those of the applied schemas, so
				// the type wins when both define the name. The property keeps a pointer into the
				// list, which therefore has to outlive it.
				for (const Usd_BuiltinProperty* Builtin : Builtins)
				{
					if (Builtin->Name == Name && (!bTyped || Builtin->Type == Property.Type))
					{
						Property.Builtin = Builtin;
						Property.Type = Builtin->Type;
						bTyped = true;
						break;
					}
				}
				// A listed name with neither a spec nor a built-in has no type and is dropped.
				if (bTyped)
				{
					Prim.Properties.push_back(std::move(Property));
				}
			}
			std::sort(Prim.Properties.begin(), Prim.Properties.end(),
				[](const Usd_PropertyData& A, const Usd_PropertyData& B) { return DictionaryLess(A.Name.GetString(), B.Name.GetString()); });
		}

		// Returns null both for a failure and for a name that has no spec at any parent site; only
		// Error tells the two apart.
		Usd_PrimData* ComposeChild(Usd_PrimData& Parent, const TfToken& Name)
		{
			const SdfPath StagePath = Parent.Path.AppendChild(Name);
			if (StagePath.IsEmpty())
			{
				return nullptr;
			}
			auto Prim = std::make_unique<Usd_PrimData>();
			Prim->Path = StagePath;
			Prim->Name = Name;
			Prim->Parent = &Parent;
			// The child looks below each site of its parent, in the same order, and so inherits
			// the parent's strengths. If /World/Chair is composed from itself and /Asset, its
			// child Legs is sought at /World/Chair/Legs and then at /Asset/Legs.
			for (const Usd_Node& ParentNode : Parent.Nodes)
			{
				const SdfPath Site = ParentNode.Site.AppendChild(Name);
				if (Site.IsEmpty() || !StackHasSpec(*ParentNode.Stack, Site))
				{
					continue;
				}
				if (!AddNode(Prim->Nodes, Usd_Node{ParentNode.Stack, Site, ParentNode.MapSource, ParentNode.MapTarget, ParentNode.bFromArc},
						StagePath, 0, &Prim->VariantSelections))
				{
					return nullptr;
				}
			}
			if (Prim->Nodes.empty())
			{
				return nullptr;
			}
			FillSpecs(*Prim);
			ResolvePrim(*Prim);
			ComposeProperties(*Prim);
			Usd_PrimData* Raw = Prim.get();
			Core.Prims[StagePath] = std::move(Prim);
			return Raw;
		}

		bool RunInner()
		{
			std::vector<SdfLayerRefPtr> RootLayers;
			std::vector<const SdfLayer*> Chain;
			// The session layers go in first, which makes them stronger than the root layers.
			if (!AppendStack(Core.SessionLayer, &RootLayers, &Chain) || !AppendStack(Core.RootLayer, &RootLayers, &Chain))
			{
				return false;
			}
			auto RootStack = std::make_unique<Usd_LayerStack>();
			RootStack->Layers = std::move(RootLayers);
			Core.RootStack = RootStack.get();
			StackOfLayer[Core.RootLayer.get()] = RootStack.get();
			Core.Stacks.push_back(std::move(RootStack));

			auto PseudoRoot = std::make_unique<Usd_PrimData>();
			PseudoRoot->Path = SdfPath::AbsoluteRootPath();
			// These flags let top-level prims pass the parent tests in ResolvePrim, which is not
			// run for the pseudo-root.
			PseudoRoot->Flags = Usd_PrimActiveFlag | Usd_PrimLoadedFlag | Usd_PrimDefinedFlag | Usd_PrimHasDefiningSpecifierFlag;
			PseudoRoot->Specifier = SdfSpecifierDef;
			PseudoRoot->Nodes.push_back(Usd_Node{Core.RootStack, SdfPath::AbsoluteRootPath(), SdfPath::AbsoluteRootPath(),
				SdfPath::AbsoluteRootPath(), false});
			FillSpecs(*PseudoRoot);
			Core.PseudoRoot = PseudoRoot.get();
			Core.Prims[PseudoRoot->Path] = std::move(PseudoRoot);

			// Breadth-first so deep namespaces cannot exhaust the stack.
			std::vector<Usd_PrimData*> Pending{Core.PseudoRoot};
			// Pending grows inside the loop, so it is walked by index; a range-based for would be
			// left with invalid iterators.
			for (size_t Next = 0; Next < Pending.size(); ++Next)
			{
				Usd_PrimData& Prim = *Pending[Next];
				if (!(Prim.Flags & Usd_PrimActiveFlag))
				{
					continue; // an inactive prim's children are not on the stage
				}
				std::vector<const Sdf_Spec*> WeakToStrong;
				for (auto It = Prim.Specs.rbegin(); It != Prim.Specs.rend(); ++It)
				{
					WeakToStrong.push_back(It->Spec);
				}
				for (const TfToken& Name : OrderedUnion(WeakToStrong, SdfFieldKeys->PrimChildren, SdfFieldKeys->PrimOrder))
				{
					// This limit also ends a namespace that contains itself: if /A/B references
					// /A, the children /A/B/B, /A/B/B/B and so on would never run out.
					if (Core.Prims.size() >= UsdMaxStagePrims)
					{
						return Fail("the stage has more than " + std::to_string(UsdMaxStagePrims) + " prims, the most a stage may have");
					}
					Usd_PrimData* Child = ComposeChild(Prim, Name);
					if (!Error.empty())
					{
						return false;
					}
					if (Child)
					{
						Prim.Children.push_back(Child);
						Pending.push_back(Child);
					}
				}
			}
			return true;
		}
	};
}

const Usd_PropertyData* Usd_PrimData::FindProperty(const TfToken& PropertyName) const
{
	for (const Usd_PropertyData& Property : Properties)
	{
		if (Property.Name == PropertyName)
		{
			return &Property;
		}
	}
	return nullptr;
}

// Works from weak to strong. A stronger value replaces the result unless both are dictionaries,
// which are merged with the stronger entries winning: {a: 1, b: 2} under {b: 3} gives {a: 1, b:
// 3}. The result is an empty value when no spec has the field.
VtValue Usd_PrimData::ResolveField(const TfToken& Field) const
{
	VtValue Result;
	for (auto It = Specs.rbegin(); It != Specs.rend(); ++It)
	{
		const VtValue* Value = It->Spec->Find(Field);
		if (!Value)
		{
			continue;
		}
		if (Value->IsHolding<VtDictionary>() && Result.IsHolding<VtDictionary>())
		{
			Result = VtValue(VtDictionaryOverRecursive(Value->UncheckedGet<VtDictionary>(), Result.UncheckedGet<VtDictionary>()));
		}
		else
		{
			Result = *Value;
		}
	}
	return Result;
}

bool Usd_StageCore::Compose(std::string* OutError)
{
	Prims.clear();
	Stacks.clear();
	PseudoRoot = nullptr;
	// The old prims and stacks are destroyed by now, so pointers into them are dead. The count
	// goes up on each call, including one that fails.
	++Generation;
	FComposer Composer(*this);
	if (!Composer.Run(OutError))
	{
		// Drops the half-built tree, so FindPrim returns null for each path after a failure.
		Prims.clear();
		PseudoRoot = nullptr;
		return false;
	}
	return true;
}

const Usd_PrimData* Usd_StageCore::FindPrim(const SdfPath& Path) const
{
	const auto Found = Prims.find(Path);
	return Found == Prims.end() ? nullptr : Found->second.get();
}

// Translates a path from the node's namespace to the stage. With /Asset mapped to /World/Chair,
// /Asset/Legs becomes /World/Chair/Legs, and /Other gives an empty path because it lies outside
// the source. Variant selections are removed first, since stage paths have none.
SdfPath Usd_StageCore::MapToStage(const Usd_Node& Node, const SdfPath& Path)
{
	const SdfPath Plain = Path.StripAllVariantSelections();
	const SdfPath Source = Node.MapSource.StripAllVariantSelections();
	if (Source == Node.MapTarget)
	{
		return Plain;
	}
	return Plain.HasPrefix(Source) ? Plain.ReplacePrefix(Source, Node.MapTarget) : SdfPath();
}

PXR_NAMESPACE_CLOSE_SCOPE
