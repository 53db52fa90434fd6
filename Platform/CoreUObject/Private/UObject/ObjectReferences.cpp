/*
 * Finds and rewrites references between objects by passing small visitors to
 * VisitObjectReferences. The replacing visitors hand back or write new targets, and objects whose
 * walk reports a change are returned, with their packages marked dirty on request. The collecting
 * visitor changes nothing and serves both the referencer search and the package dependency walk.
 * That walk gathers a package's objects on construction, takes references from one object per
 * Visit, and turns them into package names in Finish.
 */
#include "UObject/ObjectReferences.h"

#include "Misc/PackageName.h"
#include "UObject/Object.h"
#include "UObject/ObjectStore.h"
#include "UObject/Package.h"
#include "UObject/ReferenceWalk.h"
#include "UObject/UObjectHash.h"

using namespace UE::CoreUObject::Private;

namespace
{
	// Holds the map by reference, so the map must outlive the visitor. Each reference is looked up
	// once: with A to B and B to C in the map, a reference to A becomes B, not C. A null
	// replacement clears the reference.
	struct FReplaceHard final : FReferenceVisitor
	{
		explicit FReplaceHard(const TMap<UObject*, UObject*>& InReplacements) : Replacements(InReplacements) {}
		UObject* VisitObject(UObject* Referenced) override
		{
			UObject* const* Found = Referenced ? Replacements.Find(Referenced) : nullptr;
			return Found ? *Found : Referenced;
		}
		const TMap<UObject*, UObject*>& Replacements;
	};

	struct FReplaceSoft final : FReferenceVisitor
	{
		explicit FReplaceSoft(const TMap<FSoftObjectPath, FSoftObjectPath>& InReplacements) : Replacements(InReplacements) {}
		void VisitSoftPath(FSoftObjectPath& Path) override
		{
			if (const FSoftObjectPath* Found = Replacements.Find(Path)) { Path = *Found; return; }
			// A reference into a moved asset ("Old.Old:Sub") moves with it.
			for (const TPair<FSoftObjectPath, FSoftObjectPath>& Pair : Replacements)
			{
				// The colon keeps "/Game/Old.Old" from matching "/Game/Old.Older". With
				// "/Game/Old.Old" mapped to "/Game/New.New", the path "/Game/Old.Old:Sub.Deep"
				// becomes "/Game/New.New:Sub.Deep".
				const FString Old = Pair.Key.ToString() + TEXT(":");
				if (Path.ToString().StartsWith(Old)) { Path = FSoftObjectPath(Pair.Value.ToString() + TEXT(":") + Path.ToString().Mid(Old.Len())); return; }
			}
		}
		const TMap<FSoftObjectPath, FSoftObjectPath>& Replacements;
	};

	// Returns each reference unchanged, so walking with it only reads. An object referenced twice
	// appears twice in Hard.
	struct FCollect final : FReferenceVisitor
	{
		UObject* VisitObject(UObject* Referenced) override
		{
			if (Referenced) { Hard.Add(Referenced); }
			return Referenced;
		}
		void VisitSoftPath(FSoftObjectPath& Path) override
		{
			if (!Path.IsNull()) { Soft.Add(Path.ToString()); }
		}
		TArray<UObject*> Hard;
		TArray<FString> Soft;
	};

	// The object is listed even when MarkPackageDirty declines, as it does for transient objects
	// or while a package is loading.
	void MarkChanged(UObject* Object, bool bMarkDirty, TArray<UObject*>& Changed)
	{
		Changed.Add(Object);
		if (bMarkDirty) { (void)Object->MarkPackageDirty(); }
	}
}

namespace UE::CoreUObject
{
	TArray<UObject*> ReplaceObjectReferences(const TMap<UObject*, UObject*>& Replacements, bool bMarkDirty, const TArray<UObject*>* InObjects)
	{
		TArray<UObject*> Changed;
		if (Replacements.Num() == 0) { return Changed; }
		FReplaceHard Visitor(Replacements);
		const TArray<UObject*> Objects = InObjects ? *InObjects : FObjectStore::Get().All();
		for (UObject* Object : Objects)
		{
			if (VisitObjectReferences(Object, Visitor)) { MarkChanged(Object, bMarkDirty, Changed); }
		}
		return Changed;
	}

	TArray<UObject*> ReplaceSoftObjectPaths(const TMap<FSoftObjectPath, FSoftObjectPath>& Replacements, bool bMarkDirty)
	{
		TArray<UObject*> Changed;
		if (Replacements.Num() == 0) { return Changed; }
		FReplaceSoft Visitor(Replacements);
		for (UObject* Object : FObjectStore::Get().All())
		{
			if (VisitObjectReferences(Object, Visitor)) { MarkChanged(Object, bMarkDirty, Changed); }
		}
		return Changed;
	}

	// A reference to something inside Target counts as one to Target. Target itself, the objects
	// inside it and class default objects are not reported.
	TArray<UObject*> FindReferencers(const UObject* Target, bool bIncludeSoft)
	{
		TArray<UObject*> Result;
		if (!Target) { return Result; }
		const FString TargetPath = Target->GetPathName();
		for (UObject* Object : FObjectStore::Get().All())
		{
			if (Object == Target || Object->IsIn(Target) || Object->HasAnyFlags(RF_ClassDefaultObject)) { continue; }
			FCollect Collect;
			VisitObjectReferences(Object, Collect);
			bool bRefers = Collect.Hard.ContainsByPredicate([&](const UObject* Referenced) { return Referenced == Target || Referenced->IsIn(Target); });
			if (!bRefers && bIncludeSoft)
			{
				bRefers = Collect.Soft.ContainsByPredicate([&](const FString& Path) {
					// The separators stop "/Game/Foo" from matching "/Game/FooBar". The dot covers
					// assets in a target package, the colon subobjects of a target asset.
					return Path == TargetPath || Path.StartsWith(TargetPath + TEXT(":")) || Path.StartsWith(TargetPath + TEXT("."));
				});
			}
			if (bRefers) { Result.Add(Object); }
		}
		return Result;
	}

	void GetPackageDependencies(const UPackage* Package, TArray<FName>& OutHard, TArray<FName>& OutSoft)
	{
		if (!Package) { return; }
		FPackageDependencyWalk Walk(Package);
		for (UObject* Object : Walk.GetObjects()) { Walk.Visit(Object); }
		Walk.Finish(OutHard, OutSoft);
	}
}

namespace UE::CoreUObject::Private
{
	FPackageDependencyWalk::FPackageDependencyWalk(const UPackage* InPackage) : Package(InPackage)
	{
		if (!Package) { return; }
		PackageName = Package->GetName();
		// Objects inside an excluded object are still gathered, since the flags filter the results
		// and not the descent. Objects made after this point are not in the list.
		GetObjectsWithPackage(Package, Objects, true, RF_Transient | RF_MirroredGarbage);
	}

	void FPackageDependencyWalk::Visit(UObject* Object)
	{
		FCollect Collect;
		VisitObjectReferences(Object, Collect);
		// Names, not objects: the walk may be finished after what it found has gone.
		for (const UObject* Referenced : Collect.Hard)
		{
			const UPackage* Other = Referenced->GetPackage();
			if (Other && Other != Package && Other != GetTransientPackage()) { Hard.AddUnique(Other->GetFName()); }
		}
		Soft.Append(MoveTemp(Collect.Soft));
	}

	void FPackageDependencyWalk::Finish(TArray<FName>& OutHard, TArray<FName>& OutSoft) const
	{
		// Hard names go in first because the soft pass checks OutHard: a package referenced both
		// ways is listed as hard only.
		for (const FName& Name : Hard) { OutHard.AddUnique(Name); }
		for (const FString& Path : Soft)
		{
			const FString Other = FPackageName::ObjectPathToPackageName(Path);
			// Skips the package's own paths, script packages and text that does not start with a
			// slash, which is no package path.
			if (Other.Equals(PackageName) || Other.StartsWith(TEXT("/Script/")) || !Other.StartsWith(TEXT("/"))) { continue; }
			const FName OtherName(*Other);
			if (!OutHard.Contains(OtherName)) { OutSoft.AddUnique(OtherName); }
		}
	}
}
