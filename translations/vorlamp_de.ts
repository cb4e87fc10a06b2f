<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>vrl::TPlaylistSearchField</name>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
</context>
<context>
    <name>vrl::Tdlg_addDirForm</name>
    <message>
        <source>Add directory...</source>
        <translation>Verzeichnis hinzufügen...</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Unterverzeichnisse einbeziehen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>All compatible Files</source>
        <translation>Alle kompatiblen Dateien</translation>
    </message>
</context>
<context>
    <name>vrl::Tdlg_addFilesForm</name>
    <message>
        <source>Add files to playlist...</source>
        <translation>Dateien zur Playlist hinzufügen...</translation>
    </message>
    <message>
        <source>Choose a folder...</source>
        <translation>Pfad wählen...</translation>
    </message>
    <message>
        <source>Search for files...</source>
        <translation>Nach Dateien suchen...</translation>
    </message>
    <message>
        <source>Search for...</source>
        <translation>Suche nach...</translation>
    </message>
    <message>
        <source>Incl. subfolders</source>
        <translation>Inkl. Unterverzeichnisse</translation>
    </message>
    <message>
        <source>Start search...</source>
        <translation>Suche starten...</translation>
    </message>
    <message>
        <source>Files in the folder or search results...</source>
        <translation>Dateien im Verzeichnis bzw. Suchergebnisse...</translation>
    </message>
    <message>
        <source>Add all</source>
        <translation>Alle hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Chosen files...</source>
        <translation>Ausgewählte Dateien...</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Back to the folder view</source>
        <translation>Zurück zur Verzeichnisansicht</translation>
    </message>
    <message>
        <source>Load chosen files</source>
        <translation>Ausgewählte Dateien laden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>vrl::Tdlg_settingsForm</name>
    <message>
        <source>Overlap (in ms): %1</source>
        <translation>Bereich der Überschneidung (in ms): %1</translation>
    </message>
    <message>
        <source>Configuration...</source>
        <translation>Konfiguration...</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemeines</translation>
    </message>
    <message>
        <source>Language settings</source>
        <translation>Spracheinstellungen</translation>
    </message>
    <message>
        <source>Please choose a language...</source>
        <translation>Bitte eine Sprache wählen...</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>The language changes at the next start.</source>
        <translation>Die Sprache wechselt beim nächsten Start.</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Playback mode</source>
        <translation>Abspielmodus</translation>
    </message>
    <message>
        <source>Please choose a mode...</source>
        <translation>Bitte einen Modus wählen...</translation>
    </message>
    <message>
        <source>Gapless playback</source>
        <translation>Lückenlose Wiedergabe</translation>
    </message>
    <message>
        <source>Crossfading</source>
        <translation>Überblendung</translation>
    </message>
    <message>
        <source>Fading (when chosen as the mode)</source>
        <translation>Fading (wenn als Modus gewählt)</translation>
    </message>
    <message>
        <source>Plug-ins</source>
        <translation>PlugIns</translation>
    </message>
    <message>
        <source>Plug-in manager</source>
        <translation>PlugIn-Manager</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Endung</translation>
    </message>
    <message>
        <source>Plug-in</source>
        <translation>PlugIn</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Open config file</source>
        <translation>Configdatei öffnen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>Playlisten</translation>
    </message>
    <message>
        <source>Drag &amp;&amp; Drop</source>
        <translation>Drag &amp;&amp; Drop</translation>
    </message>
    <message>
        <source>Drag &amp;&amp; Drop of folders</source>
        <translation>Drag &amp;&amp; Drop für Verzeichnisse</translation>
    </message>
    <message>
        <source>Allow adding folders</source>
        <translation>Hinzufügen von Verzeichnissen ermöglichen</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Unterverzeichnisse miteinbeziehen</translation>
    </message>
    <message>
        <source>A tab of its own for each folder</source>
        <translation>Für jedes Verzeichnis einen eigenen Tab anlegen</translation>
    </message>
    <message>
        <source>Drag &amp;&amp; Drop of files</source>
        <translation>Drag &amp;&amp; Drop für Dateien</translation>
    </message>
    <message>
        <source>Allow adding files</source>
        <translation>Hinzufügen von Dateien ermöglichen</translation>
    </message>
    <message>
        <source>A new tab for each addition</source>
        <translation>Für jedes Hinzufügen einen neuen Tab anlegen</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Oberfläche</translation>
    </message>
    <message>
        <source>Transparency</source>
        <translation>Transparenz</translation>
    </message>
    <message>
        <source>Make the main window translucent</source>
        <translation>Transparenz für das Hauptfenster aktivieren</translation>
    </message>
    <message>
        <source>Visibility: %1</source>
        <translation>Sichtbarkeit: %1</translation>
    </message>
    <message>
        <source>Panels</source>
        <translation>Panele</translation>
    </message>
    <message>
        <source>Show tab panel</source>
        <translation>Tab-Panel anzeigen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Resume where the last run left off</source>
        <translation>Beim Start dort weitermachen, wo zuletzt aufgehört wurde</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Track gain</source>
        <translation>Titelverstärkung</translation>
    </message>
    <message>
        <source>Album gain</source>
        <translation>Albumverstärkung</translation>
    </message>
    <message>
        <source>Automatic (album gain unless shuffled)</source>
        <translation>Automatisch (Albumverstärkung, außer bei Zufallswiedergabe)</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Preamp for tagged files:</source>
        <translation>Vorverstärkung für Dateien mit Angaben:</translation>
    </message>
    <message>
        <source>Gain for untagged files:</source>
        <translation>Verstärkung für Dateien ohne Angaben:</translation>
    </message>
    <message>
        <source>Prevent clipping (keep the tagged peak within full scale)</source>
        <translation>Übersteuerung verhindern (Spitzenpegel bleibt unter Vollaussteuerung)</translation>
    </message>
</context>
<context>
    <name>vrl::Tfrm_filecopy</name>
    <message>
        <source>Tools - Filecopy 1.0</source>
        <translation>Werkzeuge - Dateikopie 1.0</translation>
    </message>
    <message>
        <source>Filecopy</source>
        <translation>Dateikopie</translation>
    </message>
    <message>
        <source>Copies every file of the playlist into the chosen folder. This is useful for filling an MP3 player, for example.</source>
        <translation>Hiermit werden sämtliche Dateien aus der Playlist in das gewünschte Verzeichnis kopiert. Diese Funktion ist beispielsweise für Mp3-Player interessant.</translation>
    </message>
    <message>
        <source>Please choose the target folder...</source>
        <translation>Bitte das Zielverzeichnis auswählen...</translation>
    </message>
    <message>
        <source>Chosen folder:</source>
        <translation>Gewähltes Verzeichnis:</translation>
    </message>
    <message>
        <source>Copy files</source>
        <translation>Dateien kopieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stopped: %1 of %2 files copied to %3</source>
        <translation>Abgebrochen: %1 von %2 Dateien nach %3 kopiert</translation>
    </message>
    <message>
        <source>Done: %1 of %2 files copied to %3</source>
        <translation>Fertig: %1 von %2 Dateien nach %3 kopiert</translation>
    </message>
</context>
<context>
    <name>vrl::Tmainform</name>
    <message>
        <source>The settings could not be saved to &quot;%1&quot;.</source>
        <translation>Die Einstellungen konnten nicht nach &quot;%1&quot; gespeichert werden.</translation>
    </message>
    <message>
        <source>Load playlist</source>
        <translation>Playlist laden</translation>
    </message>
    <message>
        <source>Supported Playlist (*.pls *.m3u *.wpl);;Standard Playlist (pls) (*.pls);;WinAmp Playlist (m3u) (*.m3u);;Windows Media Playlist (wpl) (*.wpl)</source>
        <translation>Unterstützte Playlisten (*.pls *.m3u *.wpl);;Standard-Playlist (pls) (*.pls);;WinAmp-Playlist (m3u) (*.m3u);;Windows-Media-Playlist (wpl) (*.wpl)</translation>
    </message>
    <message>
        <source>Standard Playlist (pls) (*.pls)</source>
        <translation>Standard-Playlist (pls) (*.pls)</translation>
    </message>
    <message>
        <source>WinAmp Playlist (m3u) (*.m3u)</source>
        <translation>WinAmp-Playlist (m3u) (*.m3u)</translation>
    </message>
    <message>
        <source>Windows Media Playlist (wpl) (*.wpl)</source>
        <translation>Windows-Media-Playlist (wpl) (*.wpl)</translation>
    </message>
    <message>
        <source>Save playlist</source>
        <translation>Playlist speichern</translation>
    </message>
    <message>
        <source>Length:</source>
        <translation>Länge:</translation>
    </message>
    <message>
        <source>Position:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Previous track</source>
        <translation>Vorheriger Titel</translation>
    </message>
    <message>
        <source>Next track</source>
        <translation>Nächster Titel</translation>
    </message>
    <message>
        <source>Random track</source>
        <translation>Zufälliger Titel</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Abspielen/Pause</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Zufall</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>Titel wiederholen</translation>
    </message>
    <message>
        <source>Repeat one</source>
        <translation>Titel wiederholen</translation>
    </message>
    <message>
        <source>New playlist</source>
        <translation>Neue Playlist</translation>
    </message>
    <message>
        <source>Add new tab</source>
        <translation>Neuen Tab hinzufügen</translation>
    </message>
    <message>
        <source>Close playlist</source>
        <translation>Playlist schließen</translation>
    </message>
    <message>
        <source>Close selected tab</source>
        <translation>Gewählten Tab schließen</translation>
    </message>
    <message>
        <source>Close all tabs</source>
        <translation>Alle Tabs schließen</translation>
    </message>
    <message>
        <source>Load tabset...</source>
        <translation>Tabset laden...</translation>
    </message>
    <message>
        <source>Save tabset...</source>
        <translation>Tabset speichern...</translation>
    </message>
    <message>
        <source>Play selected tab</source>
        <translation>Gewählten Tab abspielen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Add files...</source>
        <translation>Dateien hinzufügen...</translation>
    </message>
    <message>
        <source>Add directory...</source>
        <translation>Verzeichnis hinzufügen...</translation>
    </message>
    <message>
        <source>Add internet stream...</source>
        <translation>Internet-Stream hinzufügen...</translation>
    </message>
    <message>
        <source>Load playlist...</source>
        <translation>Playlist laden...</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Speichern...</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu einlesen</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Gewählte entfernen</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Filecopy...</source>
        <translation>Dateikopie...</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation>In den Infobereich minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close Vorlamp</source>
        <translation>Vorlamp schließen</translation>
    </message>
    <message>
        <source>Show cover</source>
        <translation>Cover anzeigen</translation>
    </message>
    <message>
        <source>Show fileinfos</source>
        <translation>Dateiinfos anzeigen</translation>
    </message>
    <message>
        <source>Show tab editor</source>
        <translation>Tab-Editor anzeigen</translation>
    </message>
    <message>
        <source>Gapless</source>
        <translation>Lückenlos</translation>
    </message>
    <message>
        <source>Crossfading</source>
        <translation>Überblendung</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Decoder</source>
        <translation>Decoder</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>Load...</source>
        <translation>Laden...</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>Playlisten</translation>
    </message>
    <message>
        <source>Player controls</source>
        <translation>Wiedergabesteuerung</translation>
    </message>
    <message>
        <source>Remove files...</source>
        <translation>Dateien entfernen...</translation>
    </message>
    <message>
        <source>Tab controls</source>
        <translation>Tab-Steuerung</translation>
    </message>
    <message>
        <source>Show list of tabs</source>
        <translation>Liste der Tabs anzeigen</translation>
    </message>
    <message>
        <source>Tab editor</source>
        <translation>Tab-Editor</translation>
    </message>
    <message>
        <source>Tab caption</source>
        <translation>Tab-Beschriftung</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm schalten</translation>
    </message>
    <message>
        <source>Sound on</source>
        <translation>Ton an</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Fileinfos</source>
        <translation>Dateiinfos</translation>
    </message>
    <message>
        <source>Artist:</source>
        <translation>Interpret:</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Album:</source>
        <translation>Album:</translation>
    </message>
    <message>
        <source>Bitrate:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>Frequency:</source>
        <translation>Frequenz:</translation>
    </message>
    <message>
        <source>Cover</source>
        <translation>Cover</translation>
    </message>
    <message>
        <source>Load tabset</source>
        <translation>Tabset laden</translation>
    </message>
    <message>
        <source>Vorlamp Tabset (*.xml)</source>
        <translation>Vorlamp-Tabset (*.xml)</translation>
    </message>
    <message>
        <source>Save tabset</source>
        <translation>Tabset speichern</translation>
    </message>
    <message>
        <source>Cannot play %1</source>
        <translation>%1 kann nicht abgespielt werden</translation>
    </message>
    <message>
        <source>Adding to %1: %2</source>
        <translation>Hinzufügen zu %1: %2</translation>
    </message>
    <message>
        <source>By title</source>
        <translation>Nach Titel</translation>
    </message>
    <message>
        <source>By artist</source>
        <translation>Nach Interpret</translation>
    </message>
    <message>
        <source>By album</source>
        <translation>Nach Album</translation>
    </message>
    <message>
        <source>By track number</source>
        <translation>Nach Titelnummer</translation>
    </message>
    <message>
        <source>By file name</source>
        <translation>Nach Dateiname</translation>
    </message>
    <message>
        <source>By folder path</source>
        <translation>Nach Verzeichnispfad</translation>
    </message>
    <message>
        <source>By length</source>
        <translation>Nach Länge</translation>
    </message>
    <message>
        <source>Reverse order</source>
        <translation>Reihenfolge umkehren</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Remove duplicates</source>
        <translation>Doppelte Einträge entfernen</translation>
    </message>
    <message>
        <source>Remove dead entries</source>
        <translation>Tote Einträge entfernen</translation>
    </message>
    <message>
        <source>Search in playlist</source>
        <translation>In der Playlist suchen</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Sortieren</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>1 duplicate row removed</source>
        <translation>1 doppelter Eintrag entfernt</translation>
    </message>
    <message>
        <source>%1 duplicate rows removed</source>
        <translation>%1 doppelte Einträge entfernt</translation>
    </message>
    <message>
        <source>1 dead entry removed</source>
        <translation>1 toter Eintrag entfernt</translation>
    </message>
    <message>
        <source>%1 dead entries removed</source>
        <translation>%1 tote Einträge entfernt</translation>
    </message>
    <message>
        <source>Undo Close Tab</source>
        <translation>Schließen des Tabs rückgängig</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>Enthaltenden Ordner öffnen</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>Pfad kopieren</translation>
    </message>
    <message>
        <source>Track information</source>
        <translation>Titelinformationen</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>Fenster anzeigen</translation>
    </message>
    <message>
        <source>%v of %m</source>
        <translation>%v von %m</translation>
    </message>
    <message>
        <source>More...</source>
        <translation>Mehr...</translation>
    </message>
    <message>
        <source>Undo Add</source>
        <translation>Hinzufügen rückgängig</translation>
    </message>
    <message>
        <source>Undo Remove</source>
        <translation>Entfernen rückgängig</translation>
    </message>
    <message>
        <source>Undo Remove All</source>
        <translation>Alle entfernen rückgängig</translation>
    </message>
    <message>
        <source>Undo Move</source>
        <translation>Verschieben rückgängig</translation>
    </message>
    <message>
        <source>Undo Sort</source>
        <translation>Sortieren rückgängig</translation>
    </message>
    <message>
        <source>Undo Remove Duplicates</source>
        <translation>Entfernen doppelter Einträge rückgängig</translation>
    </message>
    <message>
        <source>Undo Remove Dead Entries</source>
        <translation>Entfernen toter Einträge rückgängig</translation>
    </message>
    <message>
        <source>Redo Add</source>
        <translation>Hinzufügen wiederholen</translation>
    </message>
    <message>
        <source>Redo Remove</source>
        <translation>Entfernen wiederholen</translation>
    </message>
    <message>
        <source>Redo Remove All</source>
        <translation>Alle entfernen wiederholen</translation>
    </message>
    <message>
        <source>Redo Move</source>
        <translation>Verschieben wiederholen</translation>
    </message>
    <message>
        <source>Redo Sort</source>
        <translation>Sortieren wiederholen</translation>
    </message>
    <message>
        <source>Redo Remove Duplicates</source>
        <translation>Entfernen doppelter Einträge wiederholen</translation>
    </message>
    <message>
        <source>Redo Remove Dead Entries</source>
        <translation>Entfernen toter Einträge wiederholen</translation>
    </message>
</context>
</TS>
