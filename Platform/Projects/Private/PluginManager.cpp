/*
 * Searches plug-in folders for .uplugin descriptors, adds a fixed table of engine plug-ins, and
 * answers which plug-ins exist and which are on. The search runs on the first query and its result
 * is kept until a refresh or a new search path clears bDiscovered. Whether an engine plug-in is on
 * is not stored: FEnginePlugin calls back into the one manager, which rereads the project file and
 * follows the "Plugins" references from plug-in to plug-in. One mutex guards the manager's lists,
 * and the public calls take it before they touch them.
 */
#include "Interfaces/IPluginManager.h"
#include "Interfaces/PluginManagerTesting.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	// Declared early because FEnginePlugin::IsEnabled needs the manager, which is defined further
	// down.
	bool IsPluginEnabledByName(const FString& Name);

	class FPlugin final : public IPlugin
	{
	public:
		FPlugin(FString InName, FString InDescriptorFile, FPluginDescriptor InDescriptor)
			: Name(MoveTemp(InName)), DescriptorFile(MoveTemp(InDescriptorFile)), Descriptor(MoveTemp(InDescriptor))
		{
		}

		const FString& GetName() const override { return Name; }
		// Both results are members, so the returned reference stays valid as long as the plug-in
		// does.
		const FString& GetFriendlyName() const override { return Descriptor.FriendlyName.IsEmpty() ? Name : Descriptor.FriendlyName; }
		FString GetDescriptorFileName() const override { return DescriptorFile; }
		// Drops the file name: "/P/Plugins/Foo/Foo.uplugin" gives "/P/Plugins/Foo".
		FString GetBaseDir() const override { return FPaths::GetPath(DescriptorFile); }
		FString GetContentDir() const override { return GetBaseDir() / TEXT("Content"); }
		FString GetMountedAssetPath() const override { return FString::Printf(TEXT("/%s/"), *Name); }
		/** A plug-in installed beside the project is on. */
		bool IsEnabled() const override { return true; }
		bool CanContainContent() const override { return Descriptor.bCanContainContent; }
		const FPluginDescriptor& GetDescriptor() const override { return Descriptor; }

	private:
		FString Name;
		FString DescriptorFile;
		FPluginDescriptor Descriptor;
	};

	/** An engine plug-in the stand-in knows, with the engine plug-ins it enables in turn. */
	struct FEnginePluginInfo
	{
		const TCHAR* Name;
		TArray<const TCHAR*> Enables;
	};

	/** The engine plug-ins the editor tools and the plug-in's modules look for. */
	const TArray<FEnginePluginInfo>& EnginePluginInfos()
	{
		// Built on the first call and kept for the life of the program, so references to its
		// entries stay valid.
		static const TArray<FEnginePluginInfo> Infos = {
			{TEXT("PythonScriptPlugin"), {}},
			{TEXT("USDImporter"), {TEXT("USDCore")}},
			{TEXT("USDCore"), {}},
			{TEXT("GLTFExporter"), {}},
			{TEXT("GeometryScripting"), {TEXT("GeometryProcessing")}},
			{TEXT("GeometryProcessing"), {}},
			{TEXT("InterchangeOpenUSD"), {TEXT("USDCore")}},
			{TEXT("MeshModelingToolsetExp"), {TEXT("MeshModelingToolset"), TEXT("GeometryProcessing")}},
			{TEXT("MeshModelingToolset"), {TEXT("GeometryProcessing")}},
			{TEXT("Niagara"), {}},
			{TEXT("DataValidation"), {}},
			{TEXT("GeometryCollectionPlugin"), {}},
			{TEXT("PlanarCut"), {TEXT("GeometryCollectionPlugin"), TEXT("GeometryProcessing")}},
		};
		return Infos;
	}

	/** A plug-in that ships with the engine: present always, enabled when the project or an enabled plug-in enables it. */
	class FEnginePlugin final : public IPlugin
	{
	public:
		// Turns the Enables names into the same reference records that a descriptor file yields,
		// so IsEnabledByName can follow both kinds of plug-in with one loop.
		explicit FEnginePlugin(const FEnginePluginInfo& Info) : Name(Info.Name)
		{
			Descriptor.FriendlyName = Name;
			for (const TCHAR* Enabled : Info.Enables)
			{
				FPluginReferenceDescriptor& Reference = Descriptor.Plugins.AddDefaulted_GetRef();
				Reference.Name = Enabled;
				Reference.bEnabled = true;
			}
		}

		const FString& GetName() const override { return Name; }
		const FString& GetFriendlyName() const override { return Name; }
		FString GetDescriptorFileName() const override { return GetBaseDir() / (Name + TEXT(".uplugin")); }
		// Joined with a plain +, so this relies on EnginePluginsDir ending in a slash.
		FString GetBaseDir() const override { return FPaths::EnginePluginsDir() + Name; }
		FString GetContentDir() const override { return GetBaseDir() / TEXT("Content"); }
		FString GetMountedAssetPath() const override { return FString::Printf(TEXT("/%s/"), *Name); }
		bool IsEnabled() const override { return IsPluginEnabledByName(Name); }
		bool CanContainContent() const override { return false; }
		const FPluginDescriptor& GetDescriptor() const override { return Descriptor; }

	private:
		FString Name;
		FPluginDescriptor Descriptor;
	};

	/** The project file's "Plugins" entries. */
	TArray<FPluginReferenceDescriptor> ProjectReferences()
	{
		FString Text;
		TSharedPtr<FJsonObject> Project;
		const FString ProjectFile = FPaths::GetProjectFilePath();
		// Points into the JSON held by Project, so Project has to stay alive until ReadList has
		// built its own list.
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		// The tests run left to right and each needs the one before it. Any failure gives an empty
		// list, so the project then switches nothing on or off.
		if (ProjectFile.IsEmpty() || !FFileHelper::LoadFileToString(Text, *ProjectFile)
			|| !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Project) || !Project.IsValid()
			|| !Project->TryGetArrayField(TEXT("Plugins"), Entries))
		{
			return {};
		}
		return FPluginReferenceDescriptor::ReadList(*Entries);
	}

	class FPluginManager final : public IPluginManager
	{
	public:
		TSharedPtr<IPlugin> FindPlugin(const FString& Name) override
		{
			// The lock comes before EnsureDiscovered, which changes the lists and takes no lock
			// itself.
			FScopeLock Lock(&Mutex);
			EnsureDiscovered();
			if (Hidden.Contains(Name)) { return nullptr; }
			for (const TSharedRef<IPlugin>& Plugin : Plugins)
			{
				if (Plugin->GetName() == Name) { return Plugin; }
			}
			return nullptr;
		}

		/**
		 * As the engine decides at start-up: the plug-ins installed with the project are on, and so
		 * is every plug-in that the project file or an enabled plug-in's descriptor enables for
		 * this platform, in turn; an entry of the project file that switches a plug-in off wins.
		 * Read on every ask, so a project that changes is seen at once.
		 */
		bool IsEnabledByName(const FString& Name)
		{
			// This call comes first because it also makes sure that Installed is filled before it
			// is read below.
			const TArray<TSharedRef<IPlugin>> Known = GetDiscoveredPlugins();
			const TArray<FPluginReferenceDescriptor> Project = ProjectReferences();
			TSet<FString> Off;
			TArray<FString> Pending;
			for (const FPluginReferenceDescriptor& Reference : Project)
			{
				// An entry that does not hold on this platform counts neither as on nor as off.
				if (!Reference.IsEnabledForPlatform(TEXT("Linux"))) { continue; }
				if (Reference.bEnabled) { Pending.Add(Reference.Name); }
				else { Off.Add(Reference.Name); }
			}
			{
				// Locked just for the copy; the walk below works on local data.
				FScopeLock Lock(&Mutex);
				Pending.Append(Installed);
			}
			TSet<FString> On;
			// Follows the references until no name is left. If the project enables PlanarCut, its
			// entry adds GeometryCollectionPlugin and GeometryProcessing, and all three end up in
			// On.
			while (!Pending.IsEmpty())
			{
				const FString Next = Pending.Pop();
				// The On test ends cycles and drops duplicates. A name in Off is skipped before
				// its own references are read, so it enables nothing in turn.
				if (Off.Contains(Next) || On.Contains(Next)) { continue; }
				On.Add(Next);
				const TSharedRef<IPlugin>* Found = Known.FindByPredicate([&Next](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == Next; });
				// A name without a known descriptor stays in On but leads no further.
				if (!Found) { continue; }
				for (const FPluginReferenceDescriptor& Reference : (*Found)->GetDescriptor().Plugins)
				{
					if (Reference.bEnabled && Reference.IsEnabledForPlatform(TEXT("Linux"))) { Pending.Add(Reference.Name); }
				}
			}
			return On.Contains(Name);
		}

		// Hidden is kept apart from the search results, so a refresh does not bring a hidden
		// plug-in back.
		void SetHidden(const FString& Name, bool bHidden)
		{
			FScopeLock Lock(&Mutex);
			if (bHidden) { Hidden.Add(Name); }
			else { Hidden.Remove(Name); }
		}

		TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() override
		{
			FScopeLock Lock(&Mutex);
			EnsureDiscovered();
			return Plugins;
		}

		TArray<TSharedRef<IPlugin>> GetEnabledPlugins() override
		{
			TArray<TSharedRef<IPlugin>> Enabled = GetDiscoveredPlugins();
			// Filters its own copy after the lock is released. Each engine plug-in asked here
			// reads the project file again.
			Enabled.RemoveAll([](const TSharedRef<IPlugin>& Plugin) { return !Plugin->IsEnabled(); });
			return Enabled;
		}

		bool AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh) override
		{
			FScopeLock Lock(&Mutex);
			FString Path = ExtraDiscoveryPath;
			// Normalised before the comparison, so a trailing slash does not make a known folder
			// look new.
			FPaths::NormalizeDirectoryName(Path);
			if (ExtraPaths.Contains(Path)) { return false; }
			ExtraPaths.Add(Path);
			// Clears the flag only; the next query does the search. Without bRefresh the folder
			// waits for the next search.
			if (bRefresh) { bDiscovered = false; }
			return true;
		}

		void RefreshPluginsList() override
		{
			FScopeLock Lock(&Mutex);
			bDiscovered = false;
			EnsureDiscovered();
		}

	private:
		// The caller must hold Mutex.
		void EnsureDiscovered()
		{
			if (bDiscovered) { return; }
			bDiscovered = true;
			Plugins.Reset();
			Installed.Reset();
			TArray<FString> Roots;
			// The order of the roots decides which plug-in wins a shared name: project, built-in
			// folder, then the extra paths as added.
			Roots.Add(FPaths::ProjectPluginsDir());
			Roots.Add(FString(UTF8_TO_TCHAR(PROJECTS_BUILTIN_PLUGIN_DIR)));
			Roots.Append(ExtraPaths);
			for (const FString& Root : Roots) { Discover(Root, 0); }
			// Comes last, so a descriptor on disk replaces the table entry of the same name and
			// counts as installed.
			for (const FEnginePluginInfo& Info : EnginePluginInfos())
			{
				if (!Plugins.ContainsByPredicate([&Info](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == Info.Name; }))
				{
					Plugins.Add(MakeShared<FEnginePlugin>(Info));
				}
			}
		}

		// A folder that holds a descriptor is a plug-in; its sub-folders are not searched further.
		void Discover(const FString& Directory, int32 Depth)
		{
			// A root has depth 0, so folders up to eight levels below it are searched. A missing
			// folder is simply passed over.
			if (Depth > 8 || !IFileManager::Get().DirectoryExists(*Directory)) { return; }
			TArray<FString> Descriptors;
			IFileManager::Get().FindFiles(Descriptors, *(Directory / TEXT("*.uplugin")), true, false);
			if (!Descriptors.IsEmpty())
			{
				for (const FString& File : Descriptors) { AddPlugin(Directory / File); }
				return;
			}
			TArray<FString> Children;
			IFileManager::Get().FindFiles(Children, *(Directory / TEXT("*")), false, true);
			for (const FString& Child : Children)
			{
				if (Child.StartsWith(TEXT("."))) { continue; }
				Discover(Directory / Child, Depth + 1);
			}
		}

		void AddPlugin(const FString& DescriptorFile)
		{
			// The name comes from the file name, not from the JSON text.
			const FString Name = FPaths::GetBaseFilename(DescriptorFile);
			for (const TSharedRef<IPlugin>& Existing : Plugins)
			{
				if (Existing->GetName() == Name) { return; } // the first folder searched wins
			}
			FString Text;
			FPluginDescriptor Descriptor;
			// A file that can't be read or parsed is left out without an error, and its name stays
			// free for a later folder.
			if (!FFileHelper::LoadFileToString(Text, *DescriptorFile) || !Descriptor.Read(Text)) { return; }
			// The full path is stored, so the folders derived from it do not depend on the working
			// directory.
			Plugins.Add(MakeShared<FPlugin>(Name, FPaths::ConvertRelativePathToFull(DescriptorFile), MoveTemp(Descriptor)));
			Installed.Add(Name);
		}

		FCriticalSection Mutex;
		bool bDiscovered = false;
		TArray<FString> ExtraPaths;
		TArray<TSharedRef<IPlugin>> Plugins;
		/** The plug-ins found from descriptors on disk (not the engine's). */
		TArray<FString> Installed;
		TSet<FString> Hidden;
	};

	FPluginManager& PluginManagerInstance()
	{
		static FPluginManager Instance;
		return Instance;
	}
}

namespace
{
	bool IsPluginEnabledByName(const FString& Name)
	{
		return PluginManagerInstance().IsEnabledByName(Name);
	}
}

IPluginManager& IPluginManager::Get()
{
	return PluginManagerInstance();
}

void FPluginManagerTesting::SetHidden(const FString& Name, bool bHidden)
{
	PluginManagerInstance().SetHidden(Name, bHidden);
}
