#pragma once

class MainWindow;
class QAction;
class QSpinBox;
class QWidget;

// What the open project's session connects to in the main window: the commands its bridge and
// views answer, the zoom box they follow, the widget they are built into, and the window whose
// public slots answer the bridge. The window makes every session and outlives it, so the
// pointers stay valid for the session's whole life.
struct SessionHooks
{
    MainWindow* window = nullptr;
    // The annotation window's and the results panel's widgets live in it.
    QWidget* viewArea = nullptr;
    QSpinBox* zoomBox = nullptr;

    QAction* save = nullptr;
    QAction* saveNext = nullptr;
    QAction* search = nullptr;
    QAction* searchBatch = nullptr;
    QAction* updateDatabase = nullptr;
    QAction* multicharTool = nullptr;
    QAction* multicharMenu = nullptr;

    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* deletePoint = nullptr;
    QAction* propose = nullptr;
    QAction* acceptProposals = nullptr;
    QAction* outlineFlank = nullptr;

    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    QAction* fitToWindow = nullptr;

    // A review's steps.
    QAction* previous = nullptr;
    QAction* next = nullptr;
};
