// The registered descriptions of the texture commands: what agents read about each command.
#pragma once

#include "CoreMinimal.h"

namespace TeskuTextureTexts
{
	// The fields named here are written by FTeskuTextureState::RetextureStateJson, and nothing
	// ties the two together at compile time, so a field renamed there must be renamed here.
	// "applies_to" and "look_items" are present only for a single mesh; "shared_with" is there in
	// every answer.
	inline FString RetextureStateDesc()
	{
		return TEXT("The Retexture prompt and enhance text, the active mesh and whether it can be retextured, and whether a run is in progress. Unreal: object_name / asset_path / actor say which mesh (else the selection); applies_to and shared_with say who a run would change; look_items lists the target's looks with the PBR asset each came from.");
	}
	// Points to two state commands because the answer depends on the target: retexture_state
	// writes its top-level "has_original" for a single mesh only, so for an agent-built asset
	// assembly_state is the one to ask.
	inline FString ResetLookDesc()
	{
		return TEXT("Put back the look a mesh or an agent-built asset (object_name, or the selection) had before Tesku first changed it: the materials (and, for an asset, the UV channels) it had before its first prepare_assembly, retexture, Auto PBR or image_material. A prepared asset is no longer prepared afterwards; the Tesku results stay in Studio and in the Content Browser. Free and local. Refused when no original is kept. assembly_state.has_original / retexture_state.has_original say whether one is kept. Unreal: asset_path or actor name the target too.");
	}
	// Tells an agent to make this check before any texturing, since the result decides whether the
	// root or a lone mesh is the thing to pass on. The returned fields are listed by name, so this
	// list has to follow the answer when a field is added or renamed.
	inline FString AssemblyStateDesc()
	{
		return TEXT("Check whether an object is an AGENT-BUILT ASSET before texturing it. In Unreal that is a root actor with Static Mesh actors attached under it (pass object_name: the root, or any part; omitted, the selected actor). Loose meshes with no common parent are not one asset until group_as_asset attaches them to a root. Returns is_assembly, parts, unique_meshes, faces, materials, parts_without_uvs, prepared and has_original. If is_assembly is true, texture it as a whole with prepare_assembly and/or retexture on that same object_name; never retexture its parts one by one, and never merge, delete or re-attach its parts.");
	}
	// Covers the step before prepare_assembly for meshes without a common parent. With name
	// omitted and a first mesh called Leg, the text promises a root named "Leg Asset".
	inline FString GroupAsAssetDesc()
	{
		return TEXT("Make loose meshes one agent-built asset: attach object_names (two or more Static Mesh actors; omitted, the selected ones) to a new root actor named name (default '<first mesh> Asset'), placed at their bottom centre. Each mesh keeps its place in the world; nothing is merged, moved or deleted, and it can be undone. Use it when an asset's parts do not share a parent, then prepare_assembly / retexture the returned root. Returns root and parts.");
	}
	// The options match the AtlasSize and bBakeColours parameters of StartPrepareAssembly. The job
	// shares the retexture's busy key, so an agent has to follow it to its end before starting a
	// retexture. At 4096 the atlas has four times the pixels it has at 2048.
	inline FString PrepareAssemblyDesc()
	{
		return TEXT("Get an agent-built asset ready for texturing, free and local (no credits, nothing uploaded): every visible mesh under object_name (the root actor; omitted, the selected actor) is unwrapped into ONE shared UV atlas, written into UV channel 2 of each part's Static Mesh (the parts' own UV channels are kept), the parts' current colours are baked into the atlas (bake_colours, default true), and every part gets ONE shared material (M_Tesku_Base_Atlas) that reads the atlas. The parts stay separate actors. size is the atlas in pixels, 2048 or 4096 (default 4096). Follow the job. retexture runs this by itself when needed.");
	}
	// Promises queueing only; running the queue and spending credits belong to the text of
	// PbrGenerateDesc. Leaving names out is not an empty request: it means the current selection,
	// actors before Content Browser meshes.
	inline FString PbrAddDesc()
	{
		return TEXT("Queue mesh objects for Auto PBR: the named ones (actor labels, or Static Mesh asset names), or the current selection (actors, then Content Browser meshes) when names is omitted. Unreal: asset_paths queues Static Mesh assets by content path.");
	}
	// An omitted and an empty condition_image_path mean different things. With an image picked in
	// the panel, omitting the path uses that image, while an empty string runs without one. The
	// price is per mesh, so five queued meshes spend five PBR runs, and a condition image also
	// rules out sending them as a batch.
	inline FString PbrGenerateDesc()
	{
		return TEXT("Generate PBR materials for the pending queue, a few meshes at a time. object_names queues those meshes first. Each mesh is exported as GLB (its base-colour texture, metres, Y-up), uploaded and run through Tesku PBR (one at a time, or as a batch); the maps become new material instances on the Static Mesh (folder <mesh folder>/Looks/PBR_<id>). Spends one PBR run per mesh. CONDITION IMAGE (optional): an image of your own that the PBR maps are matched to. condition_image_asset_id is a Tesku image asset id; condition_image_path is a local file (PNG, JPEG or WebP, 5 MB at most; not available over the agent connection). An empty condition_image_path runs without one; omitted, the pick in the panel is used. With one, the meshes are sent one at a time and every mesh gets the same image.");
	}
	// The default displacement_scale of 0.02 metres is 2 cm, or 2 Unreal units at the default
	// scale, between the lowest and highest points. ImageMaterialDesc states the same default, so
	// a change to it has to reach both texts.
	inline FString LibraryMaterialDesc()
	{
		return TEXT("Put a material from your Tesku library on meshes: the maps of asset_id (a material made by an image PBR run, or the maps of any PBR asset) become an instance of M_Tesku_Base under <content root>/Materials/<name>, on object_names (actors), or the selection when omitted; apply=false only creates it. Unreal: asset_path puts it on a Static Mesh asset instead (slot: only that slot). material_name names it (default: the asset's name). A displacement map, when the asset has one, is wired to displacement on M_Tesku_Base_Displaced, displacement_scale being the metres between its lowest and highest points (default 0.02; shown on Nanite meshes only). Spends nothing.");
	}
	// Two separate limits apply to a local image: file size and pixels. A 4096 x 1024 file under
	// 10 MB is accepted but sent as a scaled copy, because its longer side is over 2048. Of the
	// tiling modes only make_tileable costs extra, and displacement adds its own charge on top.
	inline FString ImageMaterialDesc()
	{
		return TEXT("Turn one flat image (a fabric, a wood grain, a swatch) into a PBR material (albedo, roughness, metallic, IOR) and put it on meshes: object_names (actors), or the selection when omitted; apply=false only creates it. The image is a Tesku image_asset_id, or a local filepath from the panel. Unreal: asset_path puts it on a Static Mesh asset instead (slot: only that slot). The material is an instance of M_Tesku_Base under <content root>/Materials/<name>. A local image is 10 MB at most; Tesku takes 2048 px at most on the longer side, so a larger file is sent as a scaled copy (an image_asset_id is sent as it is). OPTIONS: tiling_mode non_tiled (default), already_tiled (the image tiles as it is) or make_tileable (Tesku makes it tile; costs extra); displacement=true also makes a height map (costs extra) and wires it to the material's displacement on M_Tesku_Base_Displaced, displacement_scale being the metres between its lowest and highest points (default 0.02). Unreal shows displacement on Nanite meshes only, with r.Nanite.AllowTessellation on. Spends one image PBR plus the extras chosen.");
	}
	// The words in capitals are the choices an agent can pass. CAMERA without a selected Camera
	// Actor falls back to the viewport's view, so it can show the same view as VIEWPORT.
	inline FString CaptureReferenceDesc()
	{
		return TEXT("Upload what the level shows to the Tesku library and return its asset id, for a generation to start from: VIEWPORT (the active level viewport), CAMERA (a render from the selected Camera Actor, else the viewport's view) or SELECTED_MESH (one mesh as GLB; object_name, or the selected mesh).");
	}
	// Promises the very GLB an upload would send. A mesh step added to the upload path alone would
	// make this text untrue and the free inspection misleading.
	inline FString ExportGlbDesc()
	{
		return TEXT("Write the GLB that Retexture / Auto PBR would upload for a mesh (object_name, asset_path or actor; default the selection) to Saved/Tesku/exports/<name>.glb, exactly as it would be sent, and report it: triangles, slot names (the glTF materials), slots sent with a blank base colour, whether it was centred or unwrapped. Spends nothing; use it to inspect an upload before paying for one.");
	}
	// Describes both ways to start a run: queue=true lets it wait behind another, as
	// QueueRetexture does, and without it a second run is refused as busy, as in RetextureNow. For
	// most options an omitted value falls back to the panel's choice, while a given mode,
	// workflow, result or name also replaces that choice for later runs. The 60-character limit on
	// name repeats MaxRetextureNameChars and must change with it.
	inline FString RetextureDesc()
	{
		// The pieces are joined with no separator, so each carries its own spacing: this one ends
		// in a space and the last one starts with one. The copy described under 'new_object' is
		// removed by OnRetextureJobEnded after a cancelled run as well as a failed one.
		return FString(TEXT("Give a mesh (object_name, or the selection) a new look from a prompt (the panel's when omitted), add PBR, and wire the maps into new material instances on it. For an AGENT-BUILT ASSET (a root actor with mesh parts; see assembly_state), pass the root as object_name: the whole asset is retextured as one, prepared first if it is not yet (see prepare_assembly), and the PBR maps land in the one material every part shares. Describe the whole object in the prompt. enhance replaces the text added to the end of the prompt (an empty string sends the prompt as typed). A mesh with no UV map is unwrapped first (XAtlas, the UVs are kept on the mesh so the new textures have somewhere to land) unless auto_uv=false; a mesh with UVs but no texture gets a blank 4K one. reference_path is an image file that guides the change (an empty string for none; omitted, the panel's), and @<reference_label> in the prompt (default @reference) says where it applies. SHARED MESHES: apply_to='auto' (default) gives an actor target its own look (component overrides) when other actors share its mesh, else changes the Static Mesh asset; 'asset' always changes the asset (every actor using it), 'actor' only that actor; scope='family' also gives the actors named in family (or the selected ones) that share the mesh the same look. STUDIO SOURCE: a mesh imported from Tesku or retextured before keeps a record of its Studio node; unchanged (geometry, UVs, the textures it reads), source='auto' (default) branches the edit from that node instead of uploading; source='upload' always uploads. retexture_state.source says which will happen. look_name names the new look (its folder under <mesh folder>/Looks). TEXTURE AND METHOD: mode='edit' (default) changes the look the mesh has, 'blank' paints a new one from nothing; workflow='multiview' (default) works on every view at once, 'sequential' goes view by view (slower and dearer). Omitted, each is the panel's; given, it also becomes the panel's choice. Saves into the project chosen under Save to. Spends one retexture (the method's price; retexture_state.cost) and one PBR run. queue=true adds the run to the queue when a Retexture is already running (or others wait), keeping the mesh, prompt and options of this moment; it starts by itself when the one before it finishes (see queue_list). Without queue a second Retexture is refused as busy. CONDITION IMAGE (optional): an image of your own that the PBR maps are matched to. condition_image_asset_id is a Tesku image asset id; condition_image_path is a local file (PNG, JPEG or WebP, 5 MB at most; not available over the agent connection). An empty condition_image_path runs without one; omitted, the pick in the panel is used. It guides the PBR step that follows the retexture. RESULT: 'replace' (default) puts the new look on the mesh (the look before it stays in its looks: reset_look, set_look); 'new_object' makes a copy of the actor beside it and puts the look on the copy only, leaving the original as it is (needs an actor; the copy is removed again if the run fails); "))
			+ TEXT("'add_material' keeps the material the mesh had beside the new one, as replace already does here (the earlier look stays among its looks);")
			+ TEXT(" name (60 characters at most) names the copy and, when look_name is not given, the look. Omitted, each is the panel's; given, it also becomes the panel's choice.");
	}
}
