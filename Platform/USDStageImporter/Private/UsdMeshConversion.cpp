/*
 * Converts USD meshes into an engine mesh description, several parts into one if asked.
 * ReserveUsdMeshes may size the description first, AppendUsdMesh is called once per part, and
 * FinishUsdMeshBuild closes the build after the last. FUsdMeshBuild carries the state between
 * parts: slot groups, UV channel names, the triangle count and reusable work arrays. Each part is
 * fully checked before elements are created, which lets the parallel loops read its arrays without
 * range checks. Damaged normals, UVs or colours cost only that attribute, while damaged points or
 * faces cost the whole part.
 */
#include "UsdMeshConversion.h"

#include "Async/ParallelFor.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "USDStageImporter.h"
#include "USDTypesConversion.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/primvarsAPI.h"
#include "pxr/usd/usdGeom/subset.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdShade/materialBindingAPI.h"

#include <cmath>
#include <utility>

namespace UsdStageImporterPrivate
{
	FUsdMeshBuild::FUsdMeshBuild()
	{
		// The attributes must be registered before the first part, because AppendUsdMesh fetches
		// them and writes straight into their arrays.
		FStaticMeshAttributes(Description).Register();
	}

	namespace MeshConversion
	{
		enum class EInterpolation : uint8
		{
			Constant,
			Uniform,
			Vertex,
			FaceVarying,
		};

		/** Which value of a primvar each corner takes, checked against the mesh before use. */
		struct FCornerValues
		{
			// Meaningful only after MakeCornerValues has returned true for the same mesh.
			EInterpolation Interpolation = EInterpolation::Vertex;
			pxr::VtIntArray Indices;
			bool bIndexed = false;

			// Picks the element by interpolation, then goes through the indices if there are any.
			// For faces of 4 and 3 corners, the second face's first corner has Face 1 and Corner
			// 4; if it uses point 7, Constant gives 0, Uniform 1, Vertex 7 and FaceVarying 4.
			// Nothing is range-checked here, as MakeCornerValues has done it. Being const, it
			// reads the shared array without copying it, which the parallel loop needs.
			int32 ValueIndex(int32 Face, int32 Corner, int32 Point) const
			{
				int32 Element = 0;
				switch (Interpolation)
				{
				case EInterpolation::Constant: Element = 0; break;
				case EInterpolation::Uniform: Element = Face; break;
				case EInterpolation::Vertex: Element = Point; break;
				case EInterpolation::FaceVarying: Element = Corner; break;
				}
				return bIndexed ? Indices[Element] : Element;
			}
		};

		// Sizes as the file gives them. NumCorners includes the corners of faces with fewer than
		// three, because face-varying values exist for those too.
		struct FMeshShape
		{
			int32 NumPoints = 0;
			int32 NumFaces = 0;
			int32 NumCorners = 0;
		};

		/** False with the reason when the values or indices do not cover the mesh. */
		bool MakeCornerValues(const pxr::TfToken& Interpolation, size_t NumValues, const pxr::VtIntArray* Indices, const FMeshShape& Shape,
			FCornerValues& Out, FString& OutError)
		{
			// The number of elements that must be covered. A cube with 8 points, 6 faces and 24
			// corners needs 1 value for constant, 6 for uniform, 8 for vertex or varying and 24
			// for faceVarying.
			int64 Expected = 0;
			if (Interpolation == UsdGeomTokens->constant) { Out.Interpolation = EInterpolation::Constant; Expected = 1; }
			else if (Interpolation == UsdGeomTokens->uniform) { Out.Interpolation = EInterpolation::Uniform; Expected = Shape.NumFaces; }
			else if (Interpolation == UsdGeomTokens->vertex || Interpolation == UsdGeomTokens->varying) { Out.Interpolation = EInterpolation::Vertex; Expected = Shape.NumPoints; }
			else if (Interpolation == UsdGeomTokens->faceVarying) { Out.Interpolation = EInterpolation::FaceVarying; Expected = Shape.NumCorners; }
			else
			{
				OutError = FString::Printf(TEXT("unknown interpolation '%s'"), *FString(Interpolation.GetString()));
				return false;
			}
			// An empty index array means the values are used directly, which is what a primvar
			// without indices leaves here.
			if (Indices && !Indices->empty())
			{
				// Too few is an error; extra indices are accepted and never looked up.
				if (static_cast<int64>(Indices->size()) < Expected)
				{
					OutError = FString::Printf(TEXT("%lld indices for %lld elements"), static_cast<long long>(Indices->size()), static_cast<long long>(Expected));
					return false;
				}
				// With indices, the number of values does not matter, only that each index hits
				// one: 24 corners may share 6 values.
				for (const int Index : *Indices)
				{
					if (Index < 0 || static_cast<size_t>(Index) >= NumValues)
					{
						OutError = FString::Printf(TEXT("index %d outside %lld values"), Index, static_cast<long long>(NumValues));
						return false;
					}
				}
				Out.Indices = *Indices;
				Out.bIndexed = true;
				return true;
			}
			if (static_cast<int64>(NumValues) < Expected)
			{
				OutError = FString::Printf(TEXT("%lld values for %lld elements"), static_cast<long long>(NumValues), static_cast<long long>(Expected));
				return false;
			}
			return true;
		}

		// Accepts float or double points and stores doubles, so the transform runs in double
		// precision. It appends to Out, so the caller must empty it first.
		bool ReadPoints(const pxr::UsdAttribute& Attribute, TArray<pxr::GfVec3d>& Out)
		{
			pxr::VtValue Value;
			if (!Attribute || !Attribute.Get(&Value))
			{
				return false;
			}
			if (Value.IsHolding<pxr::VtVec3fArray>())
			{
				const pxr::VtVec3fArray& Points = Value.UncheckedGet<pxr::VtVec3fArray>();
				Out.Reserve(static_cast<int32>(Points.size()));
				for (const pxr::GfVec3f& Point : Points) { Out.Add(pxr::GfVec3d(Point[0], Point[1], Point[2])); }
				return true;
			}
			if (Value.IsHolding<pxr::VtVec3dArray>())
			{
				const pxr::VtVec3dArray& Points = Value.UncheckedGet<pxr::VtVec3dArray>();
				Out.Reserve(static_cast<int32>(Points.size()));
				for (const pxr::GfVec3d& Point : Points) { Out.Add(Point); }
				return true;
			}
			return false;
		}

		bool IsFinite(const pxr::GfVec3d& V) { return std::isfinite(V[0]) && std::isfinite(V[1]) && std::isfinite(V[2]); }

		bool IsFiniteMatrix(const pxr::GfMatrix4d& Matrix)
		{
			for (int32 Row = 0; Row < 4; ++Row)
			{
				for (int32 Col = 0; Col < 4; ++Col)
				{
					if (!std::isfinite(Matrix[Row][Col])) { return false; }
				}
			}
			return true;
		}

		/** A primvar's (or the normals attribute's) values as doubles, Width components each. */
		template <typename TVec, int32 Width>
		bool ReadVectors(const pxr::VtValue& Value, TArray<double>& Out)
		{
			// Returns before touching Out when the type differs, so the caller can try the float
			// type and then the double type on the same array.
			if (!Value.IsHolding<pxr::VtArray<TVec>>())
			{
				return false;
			}
			const pxr::VtArray<TVec>& Values = Value.UncheckedGet<pxr::VtArray<TVec>>();
			Out.Reserve(static_cast<int32>(Values.size()) * Width);
			for (const TVec& Element : Values)
			{
				for (int32 Component = 0; Component < Width; ++Component)
				{
					const double Number = Element[Component];
					// Out may be partly filled at this point; ReadCornerAttribute empties it when
					// the read fails.
					if (!std::isfinite(Number)) { return false; }
					Out.Add(Number);
				}
			}
			return true;
		}

		/** A float or double array primvar's values; false when another type or not finite. */
		bool ReadScalars(const pxr::VtValue& Value, TArray<double>& Out)
		{
			// One generic lambda handles both array types, so the finite check and the widening to
			// double are written once.
			auto Take = [&Out](const auto& Values) {
				Out.Reserve(static_cast<int32>(Values.size()));
				for (const auto Number : Values)
				{
					if (!std::isfinite(static_cast<double>(Number))) { return false; }
					Out.Add(static_cast<double>(Number));
				}
				return true;
			};
			if (Value.IsHolding<pxr::VtFloatArray>()) { return Take(Value.UncheckedGet<pxr::VtFloatArray>()); }
			if (Value.IsHolding<pxr::VtDoubleArray>()) { return Take(Value.UncheckedGet<pxr::VtDoubleArray>()); }
			return false;
		}

		/** One per-corner attribute source: values and how corners pick them. */
		struct FCornerAttribute
		{
			// Stored flat: value i starts at i times the width, so the third UV pair begins at
			// index 4.
			TArray<double> Values;
			FCornerValues Lookup;
			// Set last, after both values and lookup have passed. While it is false, neither of
			// them may be read.
			bool bPresent = false;
		};

		/** Reads an attribute as corner data of Width components; a damaged one is logged and left out. */
		void ReadCornerAttribute(const pxr::UsdAttribute& Attribute, const pxr::TfToken& Interpolation, const pxr::VtIntArray* Indices,
			int32 Width, const FMeshShape& Shape, const TCHAR* What, const pxr::UsdPrim& Prim, FCornerAttribute& Out)
		{
			pxr::VtValue Value;
			// A missing attribute is normal and passes without a warning. Asking for an authored
			// value keeps schema fallbacks from counting as data.
			if (!Attribute || !Attribute.HasAuthoredValue() || !Attribute.Get(&Value) || Value.IsEmpty())
			{
				return;
			}
			bool bRead = false;
			if (Width == 3) { bRead = ReadVectors<pxr::GfVec3f, 3>(Value, Out.Values) || ReadVectors<pxr::GfVec3d, 3>(Value, Out.Values); }
			else if (Width == 2) { bRead = ReadVectors<pxr::GfVec2f, 2>(Value, Out.Values) || ReadVectors<pxr::GfVec2d, 2>(Value, Out.Values); }
			else { bRead = ReadScalars(Value, Out.Values); }
			FString Error;
			if (!bRead)
			{
				Error = TEXT("values of another type or not finite");
			}
			else if (MakeCornerValues(Interpolation, static_cast<size_t>(Out.Values.Num() / Width), Indices, Shape, Out.Lookup, Error))
			{
				Out.bPresent = true;
				return;
			}
			// Drops whatever was read before the fault.
			Out.Values.Reset();
			UE_LOG(LogUsd, Warning, TEXT("Ignoring the %s of %s: %s."), What, *UsdToUnreal::ConvertPath(Prim.GetPath()), *Error);
		}

		pxr::TfToken InterpolationOf(const pxr::UsdAttribute& Attribute, const pxr::TfToken& Default)
		{
			pxr::TfToken Interpolation;
			// The normals attribute is not a primvar, so its interpolation comes from metadata,
			// with the default standing in when it is absent or empty.
			return Attribute.GetMetadata(UsdGeomTokens->interpolation, &Interpolation) && !Interpolation.IsEmpty() ? Interpolation : Default;
		}

		FName SlotNameOf(const pxr::UsdShadeMaterial& Material)
		{
			// The full path is used, not the prim's name, so two materials called Red in different
			// scopes keep separate slots. None stands for faces without a material.
			return Material ? FName(*UsdToUnreal::ConvertPath(Material.GetPrim().GetPath())) : NAME_None;
		}

		/** The slot of every face into Slots: the mesh's bound material, overridden by subsets bound to their own. */
		void FaceSlots(const pxr::UsdPrim& Prim, int32 NumFaces, TArray<FName>& Slots)
		{
			const FName MeshSlot = SlotNameOf(pxr::UsdShadeMaterialBindingAPI(Prim).ComputeBoundMaterial());
			// Every face starts with the mesh's own material, so faces no subset claims are
			// covered too.
			Slots.Init(MeshSlot, NumFaces);
			TArray<uint8> Taken;
			Taken.Init(0, NumFaces);
			const pxr::TfToken BindingName("material:binding");
			for (const pxr::UsdGeomSubset& Subset : pxr::UsdGeomSubset::GetAllGeomSubsets(pxr::UsdGeomImageable(Prim)))
			{
				const pxr::UsdPrim SubsetPrim = Subset.GetPrim();
				// A subset without a binding of its own may serve another purpose; it must not
				// claim faces.
				if (!SubsetPrim.GetRelationship(BindingName))
				{
					continue;
				}
				pxr::TfToken ElementType;
				// A subset that gives no element type is treated as one of faces.
				if (Subset.GetElementTypeAttr().Get(&ElementType) && ElementType != UsdGeomTokens->face)
				{
					continue;
				}
				pxr::VtIntArray Indices;
				Subset.GetIndicesAttr().Get(&Indices);
				bool bValid = true;
				// All indices are checked before any face is changed, so a bad subset has no
				// effect rather than half of one.
				for (const int Face : std::as_const(Indices))
				{
					bValid &= Face >= 0 && Face < NumFaces;
				}
				if (!bValid)
				{
					UE_LOG(LogUsd, Warning, TEXT("Ignoring the subset %s: a face index is outside the mesh."), *UsdToUnreal::ConvertPath(SubsetPrim.GetPath()));
					continue;
				}
				const FName SubsetSlot = SlotNameOf(pxr::UsdShadeMaterialBindingAPI(SubsetPrim).ComputeBoundMaterial());
				for (const int Face : std::as_const(Indices))
				{
					// The first subset to claim a face keeps it. With subsets {0, 1} and {1, 2},
					// face 1 stays with the first and the second gets only face 2.
					if (!Taken[Face])
					{
						Taken[Face] = 1;
						Slots[Face] = SubsetSlot;
					}
				}
			}
		}

		/** The mesh's UV sets: two-component primvars with values, "st" first and then by name. */
		TArray<pxr::UsdGeomPrimvar> UvPrimvars(const pxr::UsdPrim& Prim)
		{
			TArray<pxr::UsdGeomPrimvar> Found;
			for (const pxr::UsdGeomPrimvar& Primvar : pxr::UsdGeomPrimvarsAPI(Prim).GetPrimvars())
			{
				pxr::VtValue Value;
				// Primvars without a readable value are dropped here, so they cannot take up a UV
				// channel.
				if (!Primvar.GetAttr().HasAuthoredValue() || !Primvar.Get(&Value)) { continue; }
				if (Value.IsHolding<pxr::VtVec2fArray>() || Value.IsHolding<pxr::VtArray<pxr::GfVec2d>>()) { Found.Add(Primvar); }
			}
			Found.Sort([](const pxr::UsdGeomPrimvar& A, const pxr::UsdGeomPrimvar& B) {
				// The tokens are kept: a token's text lives as long as the token does.
				const pxr::TfToken TokenA = A.GetPrimvarName();
				const pxr::TfToken TokenB = B.GetPrimvarName();
				const std::string& NameA = TokenA.GetString();
				const std::string& NameB = TokenB.GetString();
				// Puts st ahead of everything else: lightmap, st, uv1 sorts to st, lightmap, uv1.
				// In the first part that has it, st therefore asks for a channel before the
				// others.
				if ((NameA == "st") != (NameB == "st")) { return NameA == "st"; }
				return NameA < NameB;
			});
			return Found;
		}

		/** The channel of the UV set in the build, given a new one when there is room; INDEX_NONE past the limit. */
		int32 UvChannelFor(FUsdMeshBuild& Build, const FString& Name)
		{
			// Channels go by name across all parts. If the first part has st and uv1, they get 0
			// and 1, and a later part with only uv1 still writes to channel 1.
			const int32 Known = Build.UvSetNames.IndexOfByKey(Name);
			if (Known != INDEX_NONE) { return Known; }
			if (Build.UvSetNames.Num() >= MaxUvChannels) { return INDEX_NONE; }
			// The index of the new name is the channel number, so names must never be removed or
			// reordered.
			return Build.UvSetNames.Add(Name);
		}

		// One group per slot for the whole build, however many parts use it. SlotNames grows in
		// step with the groups, so it lists slots in order of first use.
		FPolygonGroupID GroupFor(FUsdMeshBuild& Build, FName Slot)
		{
			if (const FPolygonGroupID* Found = Build.GroupsBySlot.Find(Slot))
			{
				return *Found;
			}
			const FPolygonGroupID Group = Build.Description.CreatePolygonGroup();
			FStaticMeshAttributes(Build.Description).GetPolygonGroupMaterialSlotNames()[Group] = Slot;
			Build.GroupsBySlot.Add(Slot, Group);
			Build.SlotNames.Add(Slot);
			return Group;
		}

		void SkipMesh(const pxr::UsdPrim& Prim, const FString& Why)
		{
			UE_LOG(LogUsd, Warning, TEXT("Skipping the mesh %s: %s."), *UsdToUnreal::ConvertPath(Prim.GetPath()), *Why);
		}
	}

	void ReserveUsdMeshes(const TArray<FUsdMeshPart>& Parts, FUsdMeshBuild& Build)
	{
		// A single part is reserved for by AppendUsdMesh itself; summing up pays only when several
		// parts would make the arrays grow again and again.
		if (Parts.Num() < 2) { return; }
		// Sizes only: a part that turns out damaged is checked, and skipped, when it is added.
		int64 Points = 0, Corners = 0, Triangles = 0;
		for (const FUsdMeshPart& Part : Parts)
		{
			const pxr::UsdGeomMesh Mesh(Part.Prim);
			pxr::VtValue PointValues;
			pxr::VtIntArray Counts;
			// Unreadable parts add nothing to the sums, and no warning is given here.
			if (!Mesh.GetPointsAttr().Get(&PointValues) || !Mesh.GetFaceVertexCountsAttr().Get(&Counts)) { continue; }
			Points += static_cast<int64>(PointValues.GetArraySize());
			for (const int Count : std::as_const(Counts))
			{
				Corners += Count > 0 ? Count : 0;
				Triangles += Count > 2 ? Count - 2 : 0;
			}
		}
		// Past these limits nothing is reserved and the parts still append. The checks also guard
		// the narrowing to int32 below.
		if (Triangles == 0 || Triangles > MaxTrianglesPerMesh || Corners > MAX_int32 || Points > MAX_int32) { return; }
		FMeshDescription& Description = Build.Description;
		Description.ReserveNewVertices(static_cast<int32>(Points));
		Description.ReserveNewVertexInstances(static_cast<int32>(Corners));
		Description.ReserveNewTriangles(static_cast<int32>(Triangles));
		Description.ReserveNewPolygons(static_cast<int32>(Triangles));
		// An estimate with three edges per triangle as its ceiling. A cube of 12 triangles and 8
		// points gives min(36, 18 + 2) = 20, where it really has 18.
		Description.ReserveNewEdges(static_cast<int32>(FMath::Min<int64>(Triangles * 3, Triangles * 3 / 2 + Points / 4)));
	}

	// Adds one part to the build. False means it was skipped with the description untouched,
	// because every such return comes before the first element is made. True does not promise
	// triangles: a mesh whose faces all have fewer than three corners adds only its points.
	bool AppendUsdMesh(const FUsdStageInfo& StageInfo, const FUsdMeshPart& Part, FUsdMeshBuild& Build)
	{
		using namespace MeshConversion;
		const pxr::UsdGeomMesh Mesh(Part.Prim);
		// The part's working arrays are the build's, kept from the part before: each is written whole here.
		FUsdMeshBuild::FPartScratch& Scratch = Build.Scratch;
		TArray<pxr::GfVec3d>& Points = Scratch.Points;
		// ReadPoints appends, so the points of the part before must go; the memory stays for
		// reuse.
		Points.Reset();
		pxr::VtIntArray Counts;
		pxr::VtIntArray Indices;
		if (!ReadPoints(Mesh.GetPointsAttr(), Points) || !Mesh.GetFaceVertexCountsAttr().Get(&Counts) || !Mesh.GetFaceVertexIndicesAttr().Get(&Indices))
		{
			SkipMesh(Part.Prim, TEXT("it has no points, face counts or face indices"));
			return false;
		}
		// An empty mesh is left out quietly, since it is not damaged.
		if (Points.Num() == 0 || Counts.empty())
		{
			return false;
		}
		int64 Corners = 0;
		int64 Triangles = 0;
		for (const int Count : std::as_const(Counts))
		{
			if (Count < 0)
			{
				SkipMesh(Part.Prim, TEXT("a face has a negative vertex count"));
				return false;
			}
			// Corners of faces too small to draw count as well, because they take up places in the
			// index array.
			Corners += Count;
			// A face is cut into a fan, so n corners give n - 2 triangles: a quad 2, a pentagon 3,
			// and 0 to 2 corners none.
			Triangles += Count > 2 ? Count - 2 : 0;
		}
		// The loops below walk the indices by a running corner number, so the two must agree
		// exactly. One wrong count would shift every later face.
		if (Corners != static_cast<int64>(Indices.size()))
		{
			SkipMesh(Part.Prim, FString::Printf(TEXT("its faces name %lld corners but it has %lld face vertex indices"),
				static_cast<long long>(Corners), static_cast<long long>(Indices.size())));
			return false;
		}
		// The limit covers the whole build. A part that would cross it is left out, and a smaller
		// one after it may still fit.
		if (Build.TriangleCount + Triangles > MaxTrianglesPerMesh)
		{
			SkipMesh(Part.Prim, FString::Printf(TEXT("more than %lld triangles"), static_cast<long long>(MaxTrianglesPerMesh)));
			return false;
		}
		// From here on each index is used to address points and vertices without another check.
		for (const int Index : std::as_const(Indices))
		{
			if (Index < 0 || Index >= Points.Num())
			{
				SkipMesh(Part.Prim, FString::Printf(TEXT("face vertex index %d is outside its %d points"), Index, Points.Num()));
				return false;
			}
		}
		for (const pxr::GfVec3d& Point : Points)
		{
			if (!IsFinite(Point))
			{
				SkipMesh(Part.Prim, TEXT("a point is not finite"));
				return false;
			}
		}
		pxr::GfMatrix4d ToAsset = Part.ToAssetSpace;
		// The points themselves are good, so the part is kept and only its placement is lost.
		if (!IsFiniteMatrix(ToAsset))
		{
			UE_LOG(LogUsd, Warning, TEXT("The transform of %s is not finite; its points are taken as they are."), *UsdToUnreal::ConvertPath(Part.Prim.GetPath()));
			ToAsset = pxr::GfMatrix4d(1.0);
		}

		const FMeshShape Shape{Points.Num(), static_cast<int32>(Counts.size()), static_cast<int32>(Corners)};
		pxr::VtIntArray NormalIndices;
		FCornerAttribute Normals;
		const pxr::UsdGeomPrimvar NormalsPrimvar = pxr::UsdGeomPrimvarsAPI(Part.Prim).GetPrimvar(pxr::TfToken("normals"));
		// An authored normals primvar wins over the plain normals attribute. If that primvar is
		// damaged, the attribute is not tried instead.
		if (NormalsPrimvar && NormalsPrimvar.GetAttr().HasAuthoredValue())
		{
			NormalsPrimvar.GetIndices(&NormalIndices);
			ReadCornerAttribute(NormalsPrimvar.GetAttr(), NormalsPrimvar.GetInterpolation(), &NormalIndices, 3, Shape, TEXT("normals"), Part.Prim, Normals);
		}
		else
		{
			const pxr::UsdAttribute NormalsAttr = Mesh.GetNormalsAttr();
			// This attribute has no index array, so its values are taken directly.
			ReadCornerAttribute(NormalsAttr, InterpolationOf(NormalsAttr, UsdGeomTokens->vertex), nullptr, 3, Shape, TEXT("normals"), Part.Prim, Normals);
		}
		struct FUvSet
		{
			FCornerAttribute Values;
			int32 Channel = INDEX_NONE;
		};
		TArray<FUvSet> UvSets;
		for (const pxr::UsdGeomPrimvar& UvPrimvar : UvPrimvars(Part.Prim))
		{
			FUvSet Set;
			pxr::VtIntArray UvIndices;
			UvPrimvar.GetIndices(&UvIndices);
			const FString What = FString::Printf(TEXT("UV set %s"), *UsdToUnreal::ConvertToken(UvPrimvar.GetPrimvarName()));
			ReadCornerAttribute(UvPrimvar.GetAttr(), UvPrimvar.GetInterpolation(), &UvIndices, 2, Shape, *What, Part.Prim, Set.Values);
			// Dropped before a channel is asked for, so a damaged set does not use one up.
			if (!Set.Values.bPresent) { continue; }
			Set.Channel = UvChannelFor(Build, UsdToUnreal::ConvertToken(UvPrimvar.GetPrimvarName()));
			if (Set.Channel == INDEX_NONE)
			{
				UE_LOG(LogUsd, Warning, TEXT("Ignoring the %s of %s: a mesh has at most %d UV channels."), *What, *UsdToUnreal::ConvertPath(Part.Prim.GetPath()), MaxUvChannels);
				continue;
			}
			UvSets.Add(MoveTemp(Set));
		}
		FCornerAttribute Colors;
		FCornerAttribute Opacities;
		const pxr::UsdGeomPrimvar ColorPrimvar = pxr::UsdGeomPrimvarsAPI(Part.Prim).GetPrimvar(pxr::TfToken("displayColor"));
		if (ColorPrimvar)
		{
			pxr::VtIntArray ColorIndices;
			ColorPrimvar.GetIndices(&ColorIndices);
			ReadCornerAttribute(ColorPrimvar.GetAttr(), ColorPrimvar.GetInterpolation(), &ColorIndices, 3, Shape, TEXT("display colour"), Part.Prim, Colors);
			const pxr::UsdGeomPrimvar OpacityPrimvar = pxr::UsdGeomPrimvarsAPI(Part.Prim).GetPrimvar(pxr::TfToken("displayOpacity"));
			// Opacity is written as the alpha of the colours, so without colours there is nowhere
			// to put it.
			if (Colors.bPresent && OpacityPrimvar)
			{
				pxr::VtIntArray OpacityIndices;
				OpacityPrimvar.GetIndices(&OpacityIndices);
				ReadCornerAttribute(OpacityPrimvar.GetAttr(), OpacityPrimvar.GetInterpolation(), &OpacityIndices, 1, Shape, TEXT("display opacity"), Part.Prim,
					Opacities);
			}
		}

		// The change into left-handed engine space mirrors, which turns a right-handed face (corners
		// anticlockwise from its front) into one whose corners run clockwise from its front: the
		// engine's winding. Left-handed faces, and faces a mirroring transform turns inside out, are
		// turned round.
		pxr::TfToken Orientation;
		// A mesh that gives no orientation counts as right-handed.
		const bool bLeftHanded = Mesh.GetOrientationAttr().Get(&Orientation) && Orientation == pxr::TfToken("leftHanded");
		// Either cause alone turns the faces round, and both together cancel out: a left-handed
		// mesh under a mirroring transform keeps its corner order.
		const bool bReverse = bLeftHanded != (ToAsset.GetDeterminant() < 0.0);
		// Normals need the inverse transposed, or uneven scaling tilts them. With x scaled by 2,
		// normal (1, 1, 0) becomes (0.5, 1, 0), still at right angles to the surface direction (1,
		// -1, 0), which became (2, -1, 0). The length does not matter, as normals are normalised
		// when written.
		pxr::GfMatrix4d NormalMatrix = ToAsset.GetInverse();
		NormalMatrix[3][0] = NormalMatrix[3][1] = NormalMatrix[3][2] = 0.0;
		{
			pxr::GfMatrix4d Transposed(1.0);
			for (int32 Row = 0; Row < 3; ++Row)
			{
				for (int32 Col = 0; Col < 3; ++Col) { Transposed[Row][Col] = NormalMatrix[Col][Row]; }
			}
			NormalMatrix = Transposed;
		}

		FMeshDescription& Description = Build.Description;
		FStaticMeshAttributes Attributes(Description);
		TVertexAttributesRef<FVector3f> Positions = Attributes.GetVertexPositions();
		TVertexInstanceAttributesRef<FVector3f> InstanceNormals = Attributes.GetVertexInstanceNormals();
		TVertexInstanceAttributesRef<FVector2f> InstanceUvs = Attributes.GetVertexInstanceUVs();
		TVertexInstanceAttributesRef<FVector4f> InstanceColors = Attributes.GetVertexInstanceColors();
		// Only ever raised, since earlier parts may use more UV sets than this one. It must come
		// before the channels' arrays are fetched below.
		if (InstanceUvs.GetNumChannels() < Build.UvSetNames.Num()) { InstanceUvs.SetNumChannels(Build.UvSetNames.Num()); }
		Description.ReserveNewVertices(Points.Num());
		Description.ReserveNewVertexInstances(static_cast<int32>(Corners));
		Description.ReserveNewTriangles(static_cast<int32>(Triangles));
		// Each triangle is a polygon of its own; a surface of T triangles has about 3T/2 edges, more along its borders.
		Description.ReserveNewPolygons(static_cast<int32>(Triangles));
		Description.ReserveNewEdges(static_cast<int32>(FMath::Min<int64>(Triangles * 3, Triangles * 3 / 2 + Points.Num() / 4)));

		// Elements are made in blocks, each block in one step, in the order one at a time would make them.
		// The arrays are read through const pointers: a writable element access would copy a shared array.
		const int* CountData = Counts.cdata();
		const int* IndexData = Indices.cdata();
		// The new vertices are numbered in one run, so point p of this part is vertex FirstVertex
		// + p. Points no face uses become vertices too.
		const FVertexID FirstVertex = Description.CreateVertices(Points.Num());
		{
			// Fetched after the vertices are made, since adding elements may move the storage.
			TArrayView<FVector3f> PositionValues = Positions.GetRawArray();
			ParallelForWithMinBatch(Points.Num(), 16384, [&](int32 Point) {
				// Placed in asset space first and then converted to engine axes and units, staying
				// in double until the last step.
				PositionValues[FirstVertex.GetValue() + Point] = FVector3f(UsdToUnreal::ConvertVector(StageInfo, ToAsset.Transform(Points[Point])));
			});
		}

		// Every face of three or more corners gives each corner an instance, in face order.
		TArray<int32>& FaceFirstCorner = Scratch.FaceFirstCorner;
		TArray<int32>& FaceFirstInstance = Scratch.FaceFirstInstance;
		FaceFirstCorner.SetNumUninitialized(Shape.NumFaces);
		FaceFirstInstance.SetNumUninitialized(Shape.NumFaces);
		int32 NumInstances = 0;
		{
			int32* FirstCorners = FaceFirstCorner.GetData();
			int32* FirstInstances = FaceFirstInstance.GetData();
			// Running sums that later let each face be handled on its own. Counts 4, 2, 3 give
			// first corners 0, 4, 6 and first instances 0, 4, 4, with 7 instances in all: the
			// two-corner face uses up corners but gets no instances.
			for (int32 Face = 0, FirstCorner = 0; Face < Shape.NumFaces; FirstCorner += CountData[Face], ++Face)
			{
				FirstCorners[Face] = FirstCorner;
				FirstInstances[Face] = NumInstances;
				NumInstances += CountData[Face] < 3 ? 0 : CountData[Face];
			}
		}
		// Sized once and written in place: a mesh has millions of corners.
		TArray<FVertexID>& InstanceVertices = Scratch.InstanceVertices;
		InstanceVertices.SetNumUninitialized(NumInstances);
		// The ranges can run side by side without locks, because the sums give each face its own
		// stretch of the output.
		ParallelForRanges(Shape.NumFaces, 16384, [&](int32 FirstFace, int32 EndFace) {
			FVertexID* Out = InstanceVertices.GetData();
			for (int32 Face = FirstFace; Face < EndFace; ++Face)
			{
				if (CountData[Face] < 3) { continue; }
				const int32 FirstCorner = FaceFirstCorner.GetData()[Face];
				FVertexID* FaceOut = Out + FaceFirstInstance.GetData()[Face];
				for (int32 Offset = 0; Offset < CountData[Face]; ++Offset) { FaceOut[Offset] = FVertexID(FirstVertex.GetValue() + IndexData[FirstCorner + Offset]); }
			}
		});
		// Made in array order, so a corner's instance is FirstInstance plus the face's first
		// instance plus its offset.
		const int32 FirstInstance = Description.CreateVertexInstances(InstanceVertices).GetValue();
		// Written through the attributes' arrays: millions of corners, each a few values.
		FVector3f* const NormalsOut = Normals.bPresent ? InstanceNormals.GetRawArray().GetData() : nullptr;
		// Null when the part has no colours; those instances are then left unwritten. The arrays
		// are fetched after the instances are made.
		FVector4f* const ColorsOut = Colors.bPresent ? InstanceColors.GetRawArray().GetData() : nullptr;
		TArray<FVector2f*> UvsOut;
		for (const FUvSet& Set : UvSets) { UvsOut.Add(InstanceUvs.GetRawArray(Set.Channel).GetData()); }
		ParallelForRanges(Shape.NumFaces, 4096, [&](int32 FirstFace, int32 EndFace) {
			const int32* FirstCorners = FaceFirstCorner.GetData();
			const int32* FirstInstances = FaceFirstInstance.GetData();
			const double* NormalValues = Normals.Values.GetData();
			const double* ColorValues = Colors.Values.GetData();
			const double* OpacityValues = Opacities.Values.GetData();
			for (int32 Face = FirstFace; Face < EndFace; ++Face)
			{
				const int32 Count = CountData[Face];
				if (Count < 3) { continue; }
				for (int32 Offset = 0; Offset < Count; ++Offset)
				{
					// Corner addresses the file's data and Instance the engine's. They drift apart
					// after any face of fewer than three corners, so one cannot stand in for the
					// other.
					const int32 Corner = FirstCorners[Face] + Offset;
					const int32 Point = IndexData[Corner];
					const int32 Instance = FirstInstance + FirstInstances[Face] + Offset;
					if (Normals.bPresent)
					{
						const int32 Value = Normals.Lookup.ValueIndex(Face, Corner, Point) * 3;
						const pxr::GfVec3d Normal = NormalMatrix.TransformDir(pxr::GfVec3d(NormalValues[Value], NormalValues[Value + 1], NormalValues[Value + 2]));
						NormalsOut[Instance] = FVector3f(UsdToUnreal::ConvertDirection(StageInfo, Normal).GetSafeNormal());
					}
					for (int32 Set = 0; Set < UvSets.Num(); ++Set)
					{
						const FCornerAttribute& Uvs = UvSets.GetData()[Set].Values;
						const int32 Value = Uvs.Lookup.ValueIndex(Face, Corner, Point) * 2;
						// The engine's V runs down the texture, USD's up.
						const double* UvValues = Uvs.Values.GetData();
						// A V of 0.25 becomes 0.75; U stays as it is.
						UvsOut.GetData()[Set][Instance] = FVector2f(static_cast<float>(UvValues[Value]), static_cast<float>(1.0 - UvValues[Value + 1]));
					}
					if (Colors.bPresent)
					{
						const int32 Value = Colors.Lookup.ValueIndex(Face, Corner, Point) * 3;
						// Opacity has one component, so the lookup result is the index itself.
						// Without opacity the colour is fully opaque.
						const float Alpha = Opacities.bPresent ? static_cast<float>(OpacityValues[Opacities.Lookup.ValueIndex(Face, Corner, Point)]) : 1.0f;
						ColorsOut[Instance] = FVector4f(static_cast<float>(ColorValues[Value]), static_cast<float>(ColorValues[Value + 1]),
							static_cast<float>(ColorValues[Value + 2]), Alpha);
					}
				}
			}
		});

		TArray<FName>& Slots = Scratch.Slots;
		FaceSlots(Part.Prim, Shape.NumFaces, Slots);
		// Faces of one slot come in runs: the group is looked up when the slot changes, and a run's
		// triangles are made in one block. A face's fan takes its corners' place among its run's.
		TArray<int32>& FaceFirstTriangle = Scratch.FaceFirstTriangle;
		FaceFirstTriangle.SetNumUninitialized(Shape.NumFaces);
		TArray<TPair<int32, FPolygonGroupID>> RunStarts;
		{
			FName RunSlot;
			int32* FirstTriangles = FaceFirstTriangle.GetData();
			for (int32 Face = 0, Made = 0; Face < Shape.NumFaces; ++Face)
			{
				// Every face is given a value, so no entry stays uninitialised, even for faces
				// that make no triangle.
				FirstTriangles[Face] = Made;
				if (CountData[Face] < 3) { continue; }
				// The empty check is needed because RunSlot starts as None: if the first face has
				// no material, the comparison alone would open no run.
				if (RunStarts.IsEmpty() || Slots[Face] != RunSlot)
				{
					RunSlot = Slots[Face];
					// Four quads with slots A, A, B, A give runs at triangles 0, 4 and 6. The
					// second run of A gets the same group back, so no second slot appears.
					RunStarts.Emplace(Made, GroupFor(Build, RunSlot));
				}
				Made += CountData[Face] - 2;
			}
		}
		TArray<FVertexInstanceID>& FanCorners = Scratch.FanCorners;
		FanCorners.SetNumUninitialized(static_cast<int32>(Triangles * 3));
		ParallelForRanges(Shape.NumFaces, 16384, [&](int32 FirstFace, int32 EndFace) {
			for (int32 Face = FirstFace; Face < EndFace; ++Face)
			{
				const int32 Count = CountData[Face];
				if (Count < 3) { continue; }
				const int32 Base = FirstInstance + FaceFirstInstance.GetData()[Face];
				FVertexInstanceID* Out = FanCorners.GetData() + FaceFirstTriangle.GetData()[Face] * 3;
				// The triangles share the face's first corner: a quad gives 0 1 2 and 0 2 3, or
				// reversed 0 2 1 and 0 3 2. Swapping the last two corners flips the winding.
				for (int32 Fan = 1; Fan + 1 < Count; ++Fan, Out += 3)
				{
					Out[0] = FVertexInstanceID(Base);
					Out[1] = FVertexInstanceID(Base + (bReverse ? Fan + 1 : Fan));
					Out[2] = FVertexInstanceID(Base + (bReverse ? Fan : Fan + 1));
				}
			}
		});
		for (int32 Run = 0; Run < RunStarts.Num(); ++Run)
		{
			const int32 First = RunStarts[Run].Key;
			// A run ends where the next begins, and the last at the part's total. With runs at 0,
			// 4 and 6 and 8 triangles, the blocks are 0 to 4, 4 to 6 and 6 to 8.
			const int32 End = Run + 1 < RunStarts.Num() ? RunStarts[Run + 1].Key : static_cast<int32>(Triangles);
			Description.CreateTriangles(RunStarts[Run].Value, TArrayView<const FVertexInstanceID>(FanCorners.GetData() + First * 3, (End - First) * 3));
		}
		// Carried over to the next part, whose limit check adds to it. The callers also read it to
		// tell an empty build from a usable one.
		Build.TriangleCount += Triangles;
		return true;
	}

	// Call once, after the last part. Tangents computed here cover the whole description, so
	// running it after each part would repeat the work.
	void FinishUsdMeshBuild(FUsdMeshBuild& Build)
	{
		// Every part is in: the parts' working arrays are not held with the description.
		Build.Scratch = FUsdMeshBuild::FPartScratch();
		FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(Build.Description, EComputeNTBsFlags::WeightedNTBs);
	}
}
