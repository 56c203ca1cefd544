// The body of a person: the animations of its resource on a fixed frame clock, 8
// coarse and 16 fine facings turned step by step, walks along the path finder's
// ways with pixel precision, its cells in the occupancy grid, and the four
// conditions the order queue waits on.
#pragma once

#include "runtime/api/IPersonData.h"
#include "server/core/ServerObject.h"
#include "server/world/PathFinder.h"

#include <cstdint>

class CLogFile;

enum EPersonState : int32_t
{
    PERSON_STATE_RT_STAY = 0,
    PERSON_STATE_TB_STAY = 1,
    PERSON_STATE_RT_FUN = 2,
    PERSON_STATE_TB_FUN = 3,
    PERSON_STATE_GO = 4,
    PERSON_STATE_RUN = 5,
    PERSON_STATE_START_ATTACK = 6,
    PERSON_STATE_STOP_ATTACK = 7,
    PERSON_STATE_ATTACK_0 = 8,
    PERSON_STATE_ATTACK_1 = 9,
    PERSON_STATE_ATTACK_2 = 10,
    PERSON_STATE_ATTACK_3 = 11,
    PERSON_STATE_CAST = 12,
    PERSON_STATE_SUFFER = 13,
    PERSON_STATE_DIE = 14,
    PERSON_STATE_IDLE = 15,
    PERSON_STATE_SET_DIRECTION = 16,
};

// Facings, counter-clockwise from up (y grows downward): coarse 0 to 7, fine 10 to
// 25 in sixteenths of a turn. Walk animations show fine facings, all others coarse.
int32_t CoarseToFineDirection(int32_t direction);
int32_t FineToCoarseDirection(int32_t direction);

class CAnimObject : public CServerObject
{
  public:
    static constexpr int32_t PATH_POINTS = 110;
    // Walk speeds outside (0, MAX_STEP_LENGTH] pixels a frame fail a plan: 0 never
    // ends a segment, and larger steps leave the map in one frame.
    static constexpr float MAX_STEP_LENGTH = 1024.0f;

    CAnimObject();
    ~CAnimObject() override;

    // Slots 11 to 13, after the base's.
    virtual void OnDied() = 0; // 11: the end of the death animation
    virtual void DoHit() = 0;  // 12: the hit frame of a blow or spell
    // 13: 1 done, 0 refused; a and b are a walk's cell or a turn's fine facing.
    virtual int32_t SetState(int32_t state, int32_t a, int32_t b);

    void BindResource(int32_t id, int32_t controlMode);
    void SetResourceDefaults(SPersonData* resource);
    void Reset(int32_t id);
    void SetCell(int32_t x, int32_t y, int32_t direction);
    void SetAnimation(int32_t animation);
    // The current animation's number, 65535 while the frame clock stands.
    int32_t UpdatePhysics();
    // Action points of walking to (x, y): -1 unreachable, 0 there or walking
    // already, 61 past the cap, else the estimate.
    int32_t EstimateWalkCost(int32_t x, int32_t y, int32_t byAP);

    void MarkCells();
    void UnmarkCells();
    void ComputeAndMarkCells();
    void FindOccupantAtGoal(int32_t x, int32_t y);

    void SetRun(bool run);
    int32_t GetCoarseDirection() const;
    int32_t GetFineDirection() const;
    int32_t DirectionToPoint(float px, float py);

    // The walk's steps.
    void StartWalk(int32_t state, int32_t walkAnimation, int32_t x, int32_t y);
    int32_t StepWalk();
    int32_t MoveStep();
    int32_t EnterCell(int32_t x, int32_t y);
    void RotateStep();
    void StopInPlace();
    void SetVelocity(float vx, float vy);
    static int32_t VectorToFineDirection(float cx, float cy);
    int32_t WrapFrame();
    void PlayStepSound();

    // The fields. m_personState is the EPersonState; the base's m_state is the
    // network record, whose m_x, m_y, m_frame and m_direction this class writes.
    float m_speed = 0.0f;
    int32_t m_frameStep = 0;
    uint32_t m_animMask = 0;
    int32_t m_personState = 0;
    const SPersonAnim* m_pAnim = nullptr;
    SPersonAnim* const* m_pAnimTable = nullptr;
    const SCellPoint* m_pFootprint = nullptr;
    int32_t m_footprintCount = 0;
    SCellPoint m_pathNodes[PATH_POINTS] = {};
    int32_t m_rotateBackward = 0;
    int32_t m_targetDirection = 0;
    int32_t m_nextCellX = 0;
    int32_t m_nextCellY = 0;
    float m_posX = 0.0f;
    float m_posY = 0.0f;
    SCellPoint m_markedCells[MAX_FOOTPRINT] = {};
    int32_t m_markedCount = 0;
    int32_t m_onPath = 0;
    int32_t m_waypointsLeft = 0;
    int32_t m_replanned = 0;
    uint32_t m_frameDuration = 0;
    int32_t m_cellChanged = 0;
    float m_cos = 0.0f;
    float m_sin = 0.0f;
    float m_cos2 = 0.0f;
    float m_sin2 = 0.0f;
    float m_stepLength = 0.0f;
    float m_velX = 0.0f;
    float m_velY = 0.0f;
    int32_t m_fineDirections = 0;
    int32_t m_costCellX = 0;
    int32_t m_costCellY = 0;
    int32_t m_walkCostAP = 0;
    int32_t m_controlMode = 2; // 0 a player's, 1 a party follower, 2 the computer's
    uint32_t m_frameCount = 0;
    SPathRequest m_pathRequest = {};
    int32_t m_pathFailed = 0;
    SPersonData* m_pResource = nullptr;
    uint32_t m_idleDelayMin = 6000;
    uint32_t m_idleDelayMax = 15000;
    uint32_t m_nextIdleTime = 0;
    CLogFile* m_pLog = nullptr;
    int32_t m_currentAnimation = PERSON_ANIMATION_NONE;
    int32_t m_homeX = 0;
    int32_t m_homeY = 0;
    int32_t m_resumeAnimation = 0;
    int32_t m_cellX = 0;
    int32_t m_cellY = 0;
    int32_t m_goalX = 0;
    int32_t m_goalY = 0;
    int32_t m_walkedUnits = 0;
    int32_t m_unitsPerFrame = 0;
    int32_t m_segEndX = 0;
    int32_t m_segEndY = 0;
    float m_lastPosX = 0.0f;
    float m_lastPosY = 0.0f;
    uint32_t m_lastFrameTime = 0; // 0: the clock has not started
    int32_t m_animDone = 0;
    int32_t m_walkDone = 0;
    int32_t m_rotateDone = 0;
    int32_t m_reachedPerson = 0;
    int32_t m_run = 0;
    int32_t m_idleStarted = 0;
    // Arrived with play_to_the_end: the walk animation runs on in place and the
    // walk ends when it next comes back to frame 0.
    int32_t m_playingOut = 0;

  private:
    const SPersonAnim* Entry(int32_t animation) const;
    // The stay states 0 and 1, the single-animation states, and the turn.
    void EnterStay(int32_t state, int32_t animation);
    void EnterAnimation(int32_t state, int32_t animation);
    void Turn(int32_t direction);
    // The frame step of a walk animation.
    void WalkFrame();
    // Whether a walk to (x, y) may plan now: only a plan that searches asks the
    // path finder's frame budget.
    bool WalkPlanAdmitted(int32_t x, int32_t y);
    void EndWalk();
    void ResetSegmentStart();
    void MarkActivity();
    void ResumeTurn();
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The unit vector toward a pixel offset in single precision (c2: cos squared),
    // and a segment over that offset: its direction and the entry's step length
    // along it, false when that step fails.
    static void UnitVector(float dx, float dy, float& c, float& s, float& c2);
    static bool SetUpSegment(const SPersonAnim* entry, float dx, float dy, float& cosOut, float& sinOut,
                             float& cos2Out, float& stepOut);
};
