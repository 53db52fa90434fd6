// The geometry key: a digest of a mesh's topology, UVs and sections that leaves positions (and so
// scale) out, and the shape checks made before two meshes with one digest are taken as the same.
#include "Mesh/TeskuGeometryKey.h"

#include <cmath>
#include <limits>
#include "Async/ParallelFor.h"
#include "Jobs/TeskuJobWait.h"
#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "Mesh/TeskuStepwiseDigests.h"
#include "Misc/SecureHash.h"
#include "StaticMeshAttributes.h"
#include "UObject/WorkWhileLoopRuns.h"

namespace Tesku::Private::TeskuGeometryKey
{
	/** The smallest side a box is divided by, kept at its single-precision value so keys stay stable. */
	const double MinSide = (double)0.0001f;
	const double ProportionTolerance = 0.02;
	const double VertexTolerance = 0.01;
	const int32 MaxSamples = 256;

	/** The box of a description's vertex positions; not finite when any coordinate is not a number or infinite. */
	struct FPositionBox
	{
		FVector Min = FVector::ZeroVector;
		FVector Max = FVector::ZeroVector;
		bool bFinite = true;

		FVector Extent() const { return Max - Min; }
	};

	FPositionBox BoxOf(const FMeshDescription& Description)
	{
		FPositionBox Box;
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Description).GetVertexPositions();
		if (!Positions.IsValid()) { return Box; }
		bool bFirst = true;
		for (const FVertexID Vertex : Description.Vertices().GetElementIDs())
		{
			const FVector Position(Positions[Vertex]);
			if (!std::isfinite(Position.X) || !std::isfinite(Position.Y) || !std::isfinite(Position.Z))
			{
				Box.bFinite = false;
				continue;
			}
			if (bFirst)
			{
				Box.Min = Box.Max = Position;
				bFirst = false;
				continue;
			}
			Box.Min = FVector(FMath::Min(Box.Min.X, Position.X), FMath::Min(Box.Min.Y, Position.Y), FMath::Min(Box.Min.Z, Position.Z));
			Box.Max = FVector(FMath::Max(Box.Max.X, Position.X), FMath::Max(Box.Max.Y, Position.Y), FMath::Max(Box.Max.Z, Position.Z));
		}
		return Box;
	}

	/** LOD 0's description, or null when the mesh has none that is valid. */
	const FMeshDescription* Lod0Of(const UStaticMesh* Mesh)
	{
		if (!Mesh || !Mesh->IsMeshDescriptionValid(0)) { return nullptr; }
		return Mesh->GetMeshDescription(0);
	}

	/** Halves round up (12.5 -> 13, -12.5 -> -12); values past the int32 range saturate and a NaN gives 0. */
	int32 RoundUv(float Product)
	{
		const float Rounded = std::floor(Product + 0.5f);
		if (std::isnan(Rounded)) { return 0; }
		if (Rounded <= -2147483648.0f) { return std::numeric_limits<int32>::min(); }
		if (Rounded >= 2147483648.0f) { return std::numeric_limits<int32>::max(); }
		return (int32)Rounded;
	}

	/** Appends the value's four bytes, least significant first. */
	void PutInt(uint8*& Cursor, int32 Value)
	{
		const uint32 Bits = (uint32)Value;
		*Cursor++ = (uint8)(Bits & 0xFF);
		*Cursor++ = (uint8)((Bits >> 8) & 0xFF);
		*Cursor++ = (uint8)((Bits >> 16) & 0xFF);
		*Cursor++ = (uint8)((Bits >> 24) & 0xFF);
	}

	FString LowerHex(const uint8* Bytes, int32 Count)
	{
		static const TCHAR Digits[] = TEXT("0123456789abcdef");
		FString Out;
		Out.Reserve(Count * 2);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Out.AppendChar(Digits[Bytes[Index] >> 4]);
			Out.AppendChar(Digits[Bytes[Index] & 0x0F]);
		}
		return Out;
	}

	/** Up to MaxSamples vertices spread evenly over the element order, each placed in the mesh's own box (0..1 per axis). */
	TArray<FVector> SampleVertices(const FMeshDescription& Description)
	{
		TArray<FVertexID> Ids;
		Ids.Reserve(Description.Vertices().Num());
		for (const FVertexID Vertex : Description.Vertices().GetElementIDs()) { Ids.Add(Vertex); }
		const int64 Count = Ids.Num();
		const int64 Samples = FMath::Min<int64>(Count, MaxSamples);
		const FPositionBox Box = BoxOf(Description);
		const FVector Extent = Box.Extent();
		const FVector Scale(FMath::Max(Extent.X, MinSide), FMath::Max(Extent.Y, MinSide), FMath::Max(Extent.Z, MinSide));
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Description).GetVertexPositions();
		TArray<FVector> Out;
		Out.Reserve((int32)Samples);
		for (int64 Sample = 0; Sample < Samples; ++Sample)
		{
			const FVertexID Vertex = Ids[(int32)(Sample * Count / Samples)];
			const FVector Position = Positions.IsValid() ? FVector(Positions[Vertex]) : FVector::ZeroVector;
			Out.Add(FVector((Position.X - Box.Min.X) / Scale.X, (Position.Y - Box.Min.Y) / Scale.Y, (Position.Z - Box.Min.Z) / Scale.Z));
		}
		return Out;
	}

	void SetReason(FString* OutReason, FString Reason)
	{
		if (OutReason) { *OutReason = MoveTemp(Reason); }
	}

	constexpr int32 CountBytes = 3 * 4;

	bool WithUVs(const FMeshDescription* Description)
	{
		const TVertexInstanceAttributesConstRef<FVector2f> UVs =
			Description->VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
		return UVs.IsValid() && UVs.GetNumChannels() > 0;
	}

	int32 TriangleBytesOf(const FMeshDescription* Description) { return WithUVs(Description) ? 4 * 10 : 4 * 4; }

	/** The counts and proportions of the key, without its digest. */
	FTeskuGeometryKey KeyFields(const FMeshDescription* Description)
	{
		FTeskuGeometryKey Key;
		Key.NumVertices = Description->Vertices().Num();
		Key.NumTriangles = Description->Triangles().Num();
		Key.NumSections = Description->PolygonGroups().Num();

		const FPositionBox Box = BoxOf(*Description);
		if (Box.bFinite)
		{
			const FVector Extent = Box.Extent();
			const double Largest = FMath::Max(FMath::Max(Extent.X, Extent.Y), FMath::Max(Extent.Z, MinSide));
			Key.Proportions = Extent / Largest;
		}
		else
		{
			// A box around positions that are not numbers is no box: such a mesh matches no proportions.
			const double NotANumber = std::numeric_limits<double>::quiet_NaN();
			Key.Proportions = FVector(NotANumber, NotANumber, NotANumber);
		}
		return Key;
	}

	/** The bytes that lead the digested ones: the three counts. */
	void PutCounts(uint8* Cursor, const FTeskuGeometryKey& Key)
	{
		PutInt(Cursor, Key.NumVertices);
		PutInt(Cursor, Key.NumTriangles);
		PutInt(Cursor, Key.NumSections);
	}

	FTeskuGeometryKey::FUndigested StartGather(const FMeshDescription* Description, TArray<uint8> Room = TArray<uint8>())
	{
		FTeskuGeometryKey::FUndigested Gathered;
		Gathered.Key = KeyFields(Description);
		const FTeskuGeometryKey& Key = Gathered.Key;

		// The counts, then every triangle's bytes, each step adding what it fills: room made ahead (a large
		// mesh's, on a worker) is kept, and nothing is zeroed at once (some 40 MB) before the first loop pass.
		const int32 Size = CountBytes + Key.NumTriangles * TriangleBytesOf(Description);
		if (Room.Num() == Size) { Gathered.Bytes = MoveTemp(Room); }
		else { Gathered.Bytes.Reserve(Size); }
		Gathered.Bytes.SetNumUninitialized(CountBytes);
		PutCounts(Gathered.Bytes.GetData(), Key);
		return Gathered;
	}

	/** Each triangle's bytes: its section, then each corner's vertex and (where the mesh has them) its first UVs, rounded. */
	class FTriangleBytes
	{
	public:
		explicit FTriangleBytes(const FMeshDescription* InDescription) : Description(InDescription)
		{
			const TVertexInstanceAttributesConstRef<FVector2f> UVs =
				Description->VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
			const bool bWithUVs = UVs.IsValid() && UVs.GetNumChannels() > 0;
			Size = bWithUVs ? 4 * 10 : 4 * 4;
			// A triangle's corners are three in a row of one array, their instances and their vertices
			// (each its instance's) alike: read from the first triangle's on, millions of triangles.
			const bool bAnyTriangleSlots = Description->Triangles().GetArraySize() > 0;
			CornerInstances = bAnyTriangleSlots ? Description->GetTriangleVertexInstances(FTriangleID(0)).GetData() : nullptr;
			CornerVertices = bAnyTriangleSlots ? Description->GetTriangleVertices(FTriangleID(0)).GetData() : nullptr;
			UVValues = bWithUVs ? UVs.GetRawArray(0).GetData() : nullptr;
		}
		int32 GetSize() const { return Size; }
		void Put(uint8* Cursor, FTriangleID Triangle) const
		{
			PutInt(Cursor, Description->GetTrianglePolygonGroup(Triangle).GetValue());
			for (int32 Corner = Triangle.GetValue() * 3; Corner < Triangle.GetValue() * 3 + 3; ++Corner)
			{
				PutInt(Cursor, CornerVertices[Corner].GetValue());
				if (UVValues)
				{
					const FVector2f UV = UVValues[CornerInstances[Corner].GetValue()];
					PutInt(Cursor, RoundUv(UV.X * 1000.0f));
					PutInt(Cursor, RoundUv(UV.Y * 1000.0f));
				}
			}
		}
		/** Triangles Begin .. Begin + Count - 1 of a mesh with no free triangle slot, into Out, on several threads. */
		void PutRun(uint8* Out, int32 Begin, int32 Count) const
		{
			// Each triangle's bytes have a place of their own: a range is filled on several threads.
			constexpr int32 TrianglesPerTask = 4096;
			ParallelFor((Count + TrianglesPerTask - 1) / TrianglesPerTask, [&](int32 Task) {
				const int32 End = Begin + FMath::Min(Count, (Task + 1) * TrianglesPerTask);
				for (int32 Index = Begin + Task * TrianglesPerTask; Index < End; ++Index) { Put(Out + (int64)(Index - Begin) * Size, FTriangleID(Index)); }
			});
		}

	private:
		const FMeshDescription* Description;
		int32 Size = 0;
		const FVertexInstanceID* CornerInstances = nullptr;
		const FVertexID* CornerVertices = nullptr;
		const FVector2f* UVValues = nullptr;
	};

	bool GatherMore(const FMeshDescription* Description, FTeskuGeometryKey::FUndigested& Gathered, int32 MaxTriangles)
	{
		const FTriangleBytes TriangleBytes(Description);
		const TMeshElementContainer<FTriangleID>& Triangles = Description->Triangles();
		if (Triangles.Num() == Triangles.GetArraySize())
		{
			const int32 Begin = Gathered.NumGathered;
			const int32 Count = FMath::Min(Triangles.Num() - Begin, FMath::Max(MaxTriangles, 1));
			Gathered.Bytes.SetNumUninitialized(CountBytes + (Begin + Count) * TriangleBytes.GetSize());
			TriangleBytes.PutRun(Gathered.Bytes.GetData() + CountBytes + (int64)Begin * TriangleBytes.GetSize(), Begin, Count);
			Gathered.NumGathered = Begin + Count;
		}
		else
		{
			// A freed slot puts a triangle's bytes elsewhere than its id says: the whole walk in order, at once.
			Gathered.Bytes.SetNumUninitialized(CountBytes + Triangles.Num() * TriangleBytes.GetSize());
			uint8* const First = Gathered.Bytes.GetData() + CountBytes;
			int32 Filled = 0;
			for (const FTriangleID Triangle : Triangles.GetElementIDs()) { TriangleBytes.Put(First + (int64)Filled++ * TriangleBytes.GetSize(), Triangle); }
			Gathered.NumGathered = Filled;
		}
		return Gathered.NumGathered >= Triangles.Num();
	}

	FTeskuGeometryKey::FUndigested Gather(const FMeshDescription* Description)
	{
		FTeskuGeometryKey::FUndigested Gathered = StartGather(Description);
		while (!GatherMore(Description, Gathered, std::numeric_limits<int32>::max())) {}
		return Gathered;
	}

	FTeskuGeometryKey Digest(FTeskuGeometryKey::FUndigested Gathered)
	{
		FSHA1 Sha;
		Sha.Update(Gathered.Bytes.GetData(), (uint64)Gathered.Bytes.Num());
		Sha.Final();
		uint8 Digest[FSHA1::DigestSize];
		Sha.GetHash(Digest);
		Gathered.Key.Hash = LowerHex(Digest, FSHA1::DigestSize);
		return MoveTemp(Gathered.Key);
	}

	/** Triangles whose bytes are digested together when a key is worked out at once. */
	constexpr int32 TrianglesPerDigestRun = 32 * 1024;

	FTeskuGeometryKey KeyOf(const FMeshDescription* Description)
	{
		const TMeshElementContainer<FTriangleID>& Triangles = Description->Triangles();
		if (Triangles.Num() != Triangles.GetArraySize()) { return Digest(Gather(Description)); }
		// The bytes a gather holds, digested a run of triangles at a time as they are written: a large
		// mesh's (some 40 MB) are never made, cleared and dropped at once.
		FTeskuGeometryKey Key = KeyFields(Description);
		FSHA1 Sha;
		uint8 Counts[CountBytes];
		PutCounts(Counts, Key);
		Sha.Update(Counts, CountBytes);
		const FTriangleBytes TriangleBytes(Description);
		TArray<uint8> Run;
		Run.SetNumUninitialized(FMath::Min(Triangles.Num(), TrianglesPerDigestRun) * TriangleBytes.GetSize());
		for (int32 Begin = 0; Begin < Triangles.Num(); Begin += TrianglesPerDigestRun)
		{
			const int32 Count = FMath::Min(TrianglesPerDigestRun, Triangles.Num() - Begin);
			TriangleBytes.PutRun(Run.GetData(), Begin, Count);
			Sha.Update(Run.GetData(), (uint64)Count * (uint64)TriangleBytes.GetSize());
		}
		Sha.Final();
		uint8 Hash[FSHA1::DigestSize];
		Sha.GetHash(Hash);
		Key.Hash = LowerHex(Hash, FSHA1::DigestSize);
		return Key;
	}

	/** Triangles gathered in one step: each step reads the description about this much. */
	constexpr int32 TrianglesPerStep = 192 * 1024;

	/**
	 * The key of a large mesh worked out without holding the game thread: its bytes gathered a step
	 * at a time with a loop pass before each next step, then digested on a worker while the loop
	 * runs. Unset when that may not run here, or when the mesh changed or went during a pass: the
	 * caller then works the key out in place.
	 */
	TOptional<FTeskuGeometryKey> KeyWhileLoopRuns(const UStaticMesh& Mesh)
	{
		const FMeshDescription* Description = Lod0Of(&Mesh);
		if (!Description || Description->Triangles().Num() < Tesku::Private::StepwiseDigests::MinTriangles() || !UE::CoreUObject::CanRunLoopWhileWorking()) { return {}; }
		const TWeakObjectPtr<const UStaticMesh> Weak(&Mesh);
		const uint64 Revision = Mesh.GetMeshRevision();
		auto IsUnchanged = [&Weak, Revision, Description]() {
			const UStaticMesh* Now = Weak.Get();
			return Now && Now->GetMeshRevision() == Revision && Lod0Of(Now) == Description;
		};
		TSharedRef<FTeskuGeometryKey::FUndigested> Gathered = MakeShared<FTeskuGeometryKey::FUndigested>(StartGather(Description));
		while (!GatherMore(Description, *Gathered, TrianglesPerStep))
		{
			FTeskuJobWait::Pass();
			if (!IsUnchanged()) { return {}; }
		}
		TSharedRef<FTeskuGeometryKey> Key = MakeShared<FTeskuGeometryKey>();
		UE::CoreUObject::RunWorkWhileLoopRuns([Gathered, Key]() { *Key = Digest(MoveTemp(*Gathered)); });
		if (!IsUnchanged()) { return {}; }
		return MoveTemp(*Key);
	}

	/** The vertex samples of LOD 0, kept with the key until the mesh changes: both walk the whole description. */
	TArray<FVector> SamplesOf(const UStaticMesh& Mesh)
	{
		static const FName Kind(TEXT("GeometryKey.Samples"));
		return FTeskuMeshDerivedCache::Get().FindOrCompute<TArray<FVector>>(Mesh, Kind, [&Mesh] { return SampleVertices(*Lod0Of(&Mesh)); });
	}
}

FTeskuGeometryKey FTeskuGeometryKey::Compute(const UStaticMesh* Mesh)
{
	using namespace Tesku::Private::TeskuGeometryKey;
	if (!Mesh) { return FTeskuGeometryKey(); }
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	if (!Cache.Contains(*Mesh, CacheKind()))
	{
		if (TOptional<FTeskuGeometryKey> Key = KeyWhileLoopRuns(*Mesh))
		{
			Cache.Keep(*Mesh, CacheKind(), *Key);
			return MoveTemp(*Key);
		}
	}
	return Cache.FindOrCompute<FTeskuGeometryKey>(*Mesh, CacheKind(), [Mesh]
	{
		const FMeshDescription* Description = Lod0Of(Mesh);
		return Description ? KeyOf(Description) : FTeskuGeometryKey();
	});
}

FTeskuGeometryKey FTeskuGeometryKey::Of(const FMeshDescription& Description)
{
	return Tesku::Private::TeskuGeometryKey::KeyOf(&Description);
}

FTeskuGeometryKey::FUndigested FTeskuGeometryKey::Gather(const FMeshDescription& Description)
{
	return Tesku::Private::TeskuGeometryKey::Gather(&Description);
}

FTeskuGeometryKey::FUndigested FTeskuGeometryKey::StartGather(const FMeshDescription& Description)
{
	return Tesku::Private::TeskuGeometryKey::StartGather(&Description);
}

FTeskuGeometryKey::FUndigested FTeskuGeometryKey::StartGather(const FMeshDescription& Description, TArray<uint8> Room)
{
	return Tesku::Private::TeskuGeometryKey::StartGather(&Description, MoveTemp(Room));
}

int32 FTeskuGeometryKey::GatheredBytes(const FMeshDescription& Description)
{
	using namespace Tesku::Private::TeskuGeometryKey;
	return CountBytes + Description.Triangles().Num() * TriangleBytesOf(&Description);
}

bool FTeskuGeometryKey::GatherMore(const FMeshDescription& Description, FUndigested& Gathered, int32 MaxTriangles)
{
	return Tesku::Private::TeskuGeometryKey::GatherMore(&Description, Gathered, MaxTriangles);
}

FTeskuGeometryKey FTeskuGeometryKey::Digest(FUndigested Gathered)
{
	return Tesku::Private::TeskuGeometryKey::Digest(MoveTemp(Gathered));
}

FName FTeskuGeometryKey::CacheKind()
{
	static const FName Kind(TEXT("GeometryKey.Key"));
	return Kind;
}

bool FTeskuGeometryKey::SameProportions(const FVector& A, const FVector& B)
{
	using namespace Tesku::Private::TeskuGeometryKey;
	// Written as "within" so that a NaN on either side is a difference.
	return FMath::Abs(A.X - B.X) <= ProportionTolerance && FMath::Abs(A.Y - B.Y) <= ProportionTolerance
		&& FMath::Abs(A.Z - B.Z) <= ProportionTolerance;
}

bool FTeskuGeometryKey::SameShape(const UStaticMesh* A, const UStaticMesh* B, FString* OutReason)
{
	using namespace Tesku::Private::TeskuGeometryKey;
	const FTeskuGeometryKey KeyA = Compute(A);
	const FTeskuGeometryKey KeyB = Compute(B);
	if (!KeyA.IsValid() || !KeyB.IsValid())
	{
		SetReason(OutReason, TEXT("no mesh description to compare"));
		return false;
	}
	if (!KeyA.Hash.Equals(KeyB.Hash, ESearchCase::IgnoreCase))
	{
		SetReason(OutReason, FString::Printf(TEXT("different topology, UVs or sections (%d/%d vertices, %d/%d triangles, %d/%d sections)"),
			KeyA.NumVertices, KeyB.NumVertices, KeyA.NumTriangles, KeyB.NumTriangles, KeyA.NumSections, KeyB.NumSections));
		return false;
	}
	if (!SameProportions(KeyA.Proportions, KeyB.Proportions))
	{
		SetReason(OutReason, FString::Printf(TEXT("different proportions (%s vs %s)"), *KeyA.Proportions.ToCompactString(),
			*KeyB.Proportions.ToCompactString()));
		return false;
	}

	const TArray<FVector> SamplesA = SamplesOf(*A);
	const TArray<FVector> SamplesB = SamplesOf(*B);
	if (SamplesA.Num() != SamplesB.Num())
	{
		SetReason(OutReason, TEXT("different vertex counts"));
		return false;
	}
	double Largest = 0.0;
	for (int32 Index = 0; Index < SamplesA.Num(); ++Index)
	{
		const FVector Delta = SamplesA[Index] - SamplesB[Index];
		const double Apart = FMath::Max(FMath::Max(FMath::Abs(Delta.X), FMath::Abs(Delta.Y)), FMath::Abs(Delta.Z));
		// A sample that is not a number counts as apart, whatever the others say.
		if (!(Apart <= Largest)) { Largest = std::isnan(Apart) ? std::numeric_limits<double>::infinity() : Apart; }
	}
	if (Largest > VertexTolerance)
	{
		SetReason(OutReason, FString::Printf(TEXT("vertices differ by up to %.1f%% of the size"), Largest * 100.0));
		return false;
	}
	SetReason(OutReason, FString());
	return true;
}
