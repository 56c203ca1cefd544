// CWearManager: the looks ("variants") of every wearable item in the five wear
// parts, read from "scripts\herowear.scr", the stance each weapon look implies, the
// wear key of an outfit, and the composition of the hero's sprites from the wear
// set of the outfit's stance.
#pragma once

#include "runtime/api/CellPoint.h"
#include "runtime/api/IWearManager.h"

#include <cstdint>

class CNameTable;
class CPairArray;
class CSprite;
struct SPersonData;

// The used area of one frame inside its cell.
struct SWearRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The layout of one part in one animation, from its .iad file.
struct SWearPartAnim
{
    uint32_t m_key; // the animation bit; 0: no layout
    uint32_t m_unused;
    int32_t m_originX;
    int32_t m_originY;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    SWearRect* m_pRects;
    int32_t m_shadowOriginX;
    int32_t m_shadowOriginY;
    int32_t m_shadowCellWidth;
    int32_t m_shadowCellHeight;
    SWearRect* m_pShadowRects;
    // How many rectangles the file gave, so no cell reads past them.
    uint32_t m_rectCount;
    uint32_t m_shadowRectCount;
};

class CWearManager final : public IWearManager
{
  public:
    static constexpr int ANIMATIONS = 16;
    static constexpr int MAX_DIRECTIONS = 9;
    static constexpr int MAX_FRAMES = 64;
    // A .seq byte that no layer has: the part is not drawn in that frame.
    static constexpr uint8_t LAYER_NONE = 0xFF;
    static constexpr uint32_t TRANSPARENT_COLOUR = 0xFF00FF;

    CWearManager();
    ~CWearManager() override;
    CWearManager(const CWearManager&) = delete;
    CWearManager& operator=(const CWearManager&) = delete;

    int32_t GetStance(SWearDesc* desc) override;
    int32_t Differs(SWearDesc* a, SWearDesc* b) override;
    uint32_t PackKey(SWearDesc* desc) override;

    // Creates the tables and reads the wear file; item names are looked up in
    // itemTechNames. 1.
    int Init(const char* path, CNameTable* itemTechNames);
    void LoadHeroWear(const char* path);
    int UnpackKey(uint32_t key, SWearDesc* out);
    void Clear();

    // Fills the record with the hero in that outfit: 1, or 0 for a null argument,
    // an unknown stance or a broken .had file. Throws when the .had file is missing.
    int LoadWearSet(SWearDesc* desc, SPersonData* record);
    // The part's layouts from an .iad file: 1 when read to its end.
    int ReadIad(const char* path, SWearPartAnim* records);
    void ComposeAnimation(SPersonData* record, int slot);

    // The look of an item in a part (0: none) and the group name of a look (null).
    int32_t Variant(int part, int32_t item) const;
    const char* GroupName(int part, int32_t variant) const;

    static const char* PartName(int part);
    static const char* StanceName(int32_t stance);
    // The file name of an animation slot's action, null for slots 6 and 10.
    static const char* ActionName(int slot);
    static int Directions(int slot);
    // The slot of an animation bit, -1 for any other key.
    static int SlotOfBit(uint32_t bit);

    // For tests and the headless views.
    const uint8_t (&LayerOrder(int slot, int part))[MAX_DIRECTIONS][MAX_FRAMES]
    {
        return m_layerOrder[slot][part];
    }

  private:
    static int32_t ItemOf(const SWearDesc* desc, int part);
    void FreePartLayouts(int part);
    // The .seq file of a part into its layer order; false when it does not read.
    bool ReadSeq(const char* stance, int slot, int part);
    void DeleteCompositionSprites();

    CNameTable* m_pPartNames[WEAR_PART_COUNT] = {};
    CPairArray* m_pPartMaps[WEAR_PART_COUNT] = {};
    CPairArray* m_pStanceMap = nullptr;
    CNameTable* m_pItemTechNames = nullptr;

    uint8_t m_layerOrder[ANIMATIONS][WEAR_PART_COUNT][MAX_DIRECTIONS][MAX_FRAMES];
    CSprite* m_pBody = nullptr;
    CSprite* m_pBodyShadow = nullptr;
    CSprite* m_pPart[WEAR_PART_COUNT] = {};
    CSprite* m_pPartShadow[WEAR_PART_COUNT] = {};
    SWearPartAnim m_partAnims[WEAR_PART_COUNT][ANIMATIONS] = {};
    SCellPoint m_bodyOrigin[ANIMATIONS] = {};
    SCellPoint m_shadowOrigin[ANIMATIONS] = {};
};
