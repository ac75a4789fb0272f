<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Конфигуратор ВЕЛМОРА</source>
            <translation>VELMORA Configurator</translation>
        </message>
        <message>
            <source>Мастер настройки</source>
            <translation>Setup wizard</translation>
        </message>
        <message>
            <source>Простой режим</source>
            <translation>Simple mode</translation>
        </message>
        <message>
            <source>Экспертный режим</source>
            <translation>Expert mode</translation>
        </message>
        <message>
            <source>Состояние</source>
            <translation>State</translation>
        </message>
        <message>
            <source>Параметры</source>
            <translation>Parameters</translation>
        </message>
        <message>
            <source>Прошивка</source>
            <translation>Firmware</translation>
        </message>
        <message>
            <source>О программе...</source>
            <translation>About...</translation>
        </message>
        <message>
            <source>Отключить</source>
            <translation>Disconnect</translation>
        </message>
        <message>
            <source>Подключить</source>
            <translation>Connect</translation>
        </message>
        <message>
            <source>Сохранить</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>Страница</source>
            <translation>Page</translation>
        </message>
        <message>
            <source>Тип подключения</source>
            <translation>Connection type</translation>
        </message>
        <message>
            <source>COM-порт</source>
            <translation>COM port</translation>
        </message>
        <message>
            <source>HID-устройство</source>
            <translation>HID device</translation>
        </message>
        <message>
            <source>Сокеты</source>
            <translation>Sockets</translation>
        </message>
        <message>
            <source>Скорость</source>
            <translation>Speed</translation>
        </message>
        <message>
            <source>HID-Id</source>
            <translation>HID Id</translation>
        </message>
        <message>
            <source>Адрес</source>
            <translation>Address</translation>
        </message>
        <message>
            <source>Порт</source>
            <translation>Port</translation>
        </message>
        <message>
            <source>Файл конфигурации</source>
            <translation>Configuration file</translation>
        </message>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
        <message>
            <source>Пароль на устройство</source>
            <translation>Device password</translation>
        </message>
        <message>
            <source>Мастер-пароль</source>
            <translation>Master password</translation>
        </message>
        <message>
            <source>Режим работы</source>
            <translation>Operating mode</translation>
        </message>
        <message>
            <source>Простой</source>
            <translation>Simple</translation>
        </message>
        <message>
            <source>Экспертный</source>
            <translation>Expert</translation>
        </message>
        <message>
            <source>Пароль</source>
            <translation>Password</translation>
        </message>
        <message>
            <source>Номер трекера</source>
            <translation>Tracker number</translation>
        </message>
        <message>
            <source>Сброс</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>Tab 1</source>
            <translation>Tab 1</translation>
        </message>
        <message>
            <source>Состояние датчиков</source>
            <translation>Sensor state</translation>
        </message>
        <message>
            <source>TextLabel</source>
            <translation>TextLabel</translation>
        </message>
        <message>
            <source>Назад</source>
            <translation>Back</translation>
        </message>
        <message>
            <source>Далее</source>
            <translation>Next</translation>
        </message>
        <message>
            <source>Отмена</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Сохранить в файл</source>
            <translation>Save to file</translation>
        </message>
        <message>
            <source>Загрузить из файла</source>
            <translation>Load from file</translation>
        </message>
        <message>
            <source>Выбор файла</source>
            <translation>Choose file</translation>
        </message>
        <message>
            <source>Выбрать...</source>
            <translation>Choose...</translation>
        </message>
        <message>
            <source>Загрузка в трекер</source>
            <translation>Upload to tracker</translation>
        </message>
        <message>
            <source>Выполнить</source>
            <translation>Run</translation>
        </message>
        <message>
            <source>Перезагрузка трекера</source>
            <translation>Restart tracker</translation>
        </message>
        <message>
            <source>Загрузка трекера завершена</source>
            <translation>Tracker boot complete</translation>
        </message>
        <message>
            <source>К параметрам</source>
            <translation>Go to parameters</translation>
        </message>
        <message>
            <source>Лог событий </source>
            <translation>Event log </translation>
        </message>
        <message>
            <source>-</source>
            <translation>-</translation>
        </message>
        <message>
            <source>Показать</source>
            <translation>Show</translation>
        </message>
        <message>
            <source>Скрыть</source>
            <translation>Hide</translation>
        </message>
        <message>
            <source>OpenFile</source>
            <translation>OpenFile</translation>
        </message>
        <message>
            <source>xml files (*.xml)</source>
            <translation>xml files (*.xml)</translation>
        </message>
        <message>
            <source>Неверные имена команд в профиле: </source>
            <translation>Invalid command names in the profile: </translation>
        </message>
        <message>
            <source>Не найден XML-файл.</source>
            <translation>XML file not found.</translation>
        </message>
        <message>
            <source>Подключение не удалось.</source>
            <translation>Connection failed.</translation>
        </message>
        <message>
            <source>Подключение выполнено.</source>
            <translation>Connected.</translation>
        </message>
        <message>
            <source>New tab</source>
            <translation>New tab</translation>
        </message>
        <message>
            <source>Мастер настройки - </source>
            <translation>Setup wizard - </translation>
        </message>
        <message>
            <source>Настройки сохранены.</source>
            <translation>Settings saved.</translation>
        </message>
        <message>
            <source>Команда %1 не отправлена: значение содержит запятую или управляющий символ.</source>
            <translation>Command %1 was not sent: a value contains a comma or a control character.</translation>
        </message>
        <message>
            <source>Ошибка</source>
            <translation>Error</translation>
        </message>
        <message>
            <source>Ошибка при выполнении команды. </source>
            <translation>Command failed. </translation>
        </message>
        <message>
            <source>Результат: </source>
            <translation>Result: </translation>
        </message>
        <message>
            <source>Считать</source>
            <translation>Read</translation>
        </message>
        <message>
            <source>Установить</source>
            <translation>Set</translation>
        </message>
        <message>
            <source>Файлы параметров (*.prms);; Все файлы (*.*)</source>
            <translation>Parameter files (*.prms);; All files (*.*)</translation>
        </message>
        <message>
            <source>Сохранить файл</source>
            <translation>Save file</translation>
        </message>
        <message>
            <source>Файл: </source>
            <translation>File: </translation>
        </message>
        <message>
            <source> не сохранен: </source>
            <translation> not saved: </translation>
        </message>
        <message>
            <source> сохранен.</source>
            <translation> saved.</translation>
        </message>
        <message>
            <source>Открыть файл</source>
            <translation>Open file</translation>
        </message>
        <message>
            <source> загружен.</source>
            <translation> loaded.</translation>
        </message>
        <message>
            <source>Сохранить настройки в трекер?</source>
            <translation>Save the settings to the tracker?</translation>
        </message>
        <message>
            <source>Импорт параметров завершен</source>
            <translation>Parameter import finished</translation>
        </message>
        <message>
            <source>Строка файла не отправлена: </source>
            <translation>File line not sent: </translation>
        </message>
        <message>
            <source>Параметр %1 не записан: значение содержит запятую или управляющий символ.</source>
            <translation>Parameter %1 was not written: its value contains a comma or a control character.</translation>
        </message>
        <message>
            <source>Пароль устройства содержит запятую или управляющий символ: сохранение не выполнено.</source>
            <translation>The device password contains a comma or a control character: nothing was saved.</translation>
        </message>
        <message>
            <source>Сохранение параметров завершено</source>
            <translation>Parameters saved</translation>
        </message>
        <message>
            <source>Выше максимального</source>
            <translation>Above maximum</translation>
        </message>
        <message>
            <source>Ниже минимального</source>
            <translation>Below minimum</translation>
        </message>
        <message>
            <source>Значение параметра "%1" команды %2 содержит ",", ":" или перевод строки и не может быть сохранено в файл.</source>
            <translation>The value of parameter "%1" of command %2 contains ",", ":" or a line break and cannot be saved to a file.</translation>
        </message>
        <message>
            <source>bin files (*.bin)</source>
            <translation>bin files (*.bin)</translation>
        </message>
        <message>
            <source>Файл прошивки отсутствует.</source>
            <translation>The firmware file is missing.</translation>
        </message>
        <message>
            <source>Файл прошивки слишком короткий: в нём нет типа прошивки. Загрузка не выполнена.</source>
            <translation>The firmware file is too short: it holds no firmware type. Nothing was uploaded.</translation>
        </message>
        <message>
            <source>Прошивка загружается только через подключение USB HID. Подключитесь к трекеру по USB HID и повторите загрузку.</source>
            <translation>Firmware can only be uploaded over a USB HID connection. Connect to the tracker over USB HID and try again.</translation>
        </message>
        <message>
            <source>Не удалось остановить обмен с трекером. Загрузка не выполнена.</source>
            <translation>Could not stop the exchange with the tracker. Nothing was uploaded.</translation>
        </message>
        <message>
            <source>Ошибка обновления прошивки</source>
            <translation>Firmware update error</translation>
        </message>
        <message>
            <source>Прошивка устройства прошла успешно!</source>
            <translation>The device firmware was updated successfully!</translation>
        </message>
        <message>
            <source>Сохранение параметров не выполнено полностью.</source>
            <translation>Saving the parameters was not completed.</translation>
        </message>
        <message>
            <source>Импорт параметров не выполнен полностью.</source>
            <translation>Importing the parameters was not completed.</translation>
        </message>
        <message>
            <source>Отклонены трекером:</source>
            <translation>Refused by the tracker:</translation>
        </message>
        <message>
            <source>Нет ответа:</source>
            <translation>No answer:</translation>
        </message>
        <message>
            <source>Пропущены после ошибки:</source>
            <translation>Skipped after an error:</translation>
        </message>
        <message>
            <source>Не отправлены:</source>
            <translation>Not sent:</translation>
        </message>
        <message>
            <source>неверный пароль сервера</source>
            <translation>wrong server password</translation>
        </message>
        <message>
            <source>трекер не подключён к серверу</source>
            <translation>the tracker is not connected to the server</translation>
        </message>
        <message>
            <source>Сервер отказал в подключении: </source>
            <translation>The server refused the connection: </translation>
        </message>
        <message>
            <source>Связь с трекером потеряна.</source>
            <translation>The connection to the tracker was lost.</translation>
        </message>
        <message>
            <source>Не выполнена команда: </source>
            <translation>Command not completed: </translation>
        </message>
        <message>
            <source>Не отправлено команд: </source>
            <translation>Commands not sent: </translation>
        </message>
        <message>
            <source>Значения, записанные после последнего сохранения (AT+SAVE=), не сохранены в трекере.</source>
            <translation>Values written since the last save (AT+SAVE=) are not stored in the tracker.</translation>
        </message>
        <message>
            <source>ошибка формата файла</source>
            <translation>file format error</translation>
        </message>
        <message>
            <source>файл недоступен для записи или диск заполнен</source>
            <translation>the file cannot be written or the disk is full</translation>
        </message>
        <message>
            <source>Настройки не сохранены: </source>
            <translation>Settings not saved: </translation>
        </message>
        <message>
            <source>Строки файла пропущены (команды не из сохраняемых параметров профиля): </source>
            <translation>File lines skipped (commands without stored parameters in the profile): </translation>
        </message>
        <message>
            <source>Строк будет пропущено: %1 (команды %2).</source>
            <translation>Lines to be skipped: %1 (commands %2).</translation>
        </message>
        <message>
            <source>%1 (строка %2)</source>
            <translation>%1 (line %2)</translation>
        </message>
        <message>
            <source>Номер поля больше %1 в профиле: </source>
            <translation>Field position above %1 in the profile: </translation>
        </message>
        <message>
            <source>Рисунок %1 не показан: это не обычный файл.</source>
            <translation>Picture %1 not shown: it is not a regular file.</translation>
        </message>
        <message>
            <source>Рисунок %1 не показан: размер больше %2x%2 точек.</source>
            <translation>Picture %1 not shown: it is larger than %2x%2 pixels.</translation>
        </message>
        <message>
            <source>Рисунок %1 не показан: файл не читается.</source>
            <translation>Picture %1 not shown: the file cannot be read.</translation>
        </message>
        <message>
            <source>Файл прошивки слишком велик для флеш-памяти трекера: %1 байт, допустимо не более %2. Загрузка не выполнена.</source>
            <translation>The firmware file is too large for the tracker's flash: %1 bytes, at most %2 allowed. Nothing was uploaded.</translation>
        </message>
        <message>
            <source>Консоль</source>
            <translation>Console</translation>
        </message>
        <message>
            <source>Сравнить два файла</source>
            <translation>Compare two files</translation>
        </message>
        <message>
            <source>Восстановить из резервной копии</source>
            <translation>Restore from backup</translation>
        </message>
        <message>
            <source>Первый файл</source>
            <translation>First file</translation>
        </message>
        <message>
            <source>Второй файл</source>
            <translation>Second file</translation>
        </message>
        <message>
            <source>Запись выбранных параметров завершена</source>
            <translation>Writing the chosen parameters finished</translation>
        </message>
        <message>
            <source>Запись выбранных параметров не выполнена полностью.</source>
            <translation>Writing the chosen parameters did not complete.</translation>
        </message>
        <message>
            <source>Резервная копия не записана: </source>
            <translation>Backup not written: </translation>
        </message>
        <message>
            <source>Резервная копия: </source>
            <translation>Backup: </translation>
        </message>
        <message>
            <source>значения ещё не считаны</source>
            <translation>no values read yet</translation>
        </message>
        <message>
            <source>не задана папка резервных копий</source>
            <translation>no backup folder set</translation>
        </message>
        <message>
            <source>Не совпадает после записи: %1 (%2): записано "%3", прочитано "%4"</source>
            <translation>Differs after writing: %1 (%2): written "%3", read back "%4"</translation>
        </message>
        <message>
            <source>нет ответа</source>
            <translation>no answer</translation>
        </message>
        <message>
            <source>Сравнить с файлом</source>
            <translation>Compare with file</translation>
        </message>
        <message>
            <source>Записанные значения проверены.</source>
            <translation>Written values verified.</translation>
        </message>
    </context>
    <context>
        <name>EventLog</name>
        <message>
            <source>… (обрезано, всего символов: %1)</source>
            <translation>… (cut, %1 characters in all)</translation>
        </message>
    </context>
    <context>
        <name>SimpleForm</name>
        <message>
            <source>Dialog</source>
            <translation>Dialog</translation>
        </message>
        <message>
            <source>TextLabel</source>
            <translation>TextLabel</translation>
        </message>
        <message>
            <source>Tab 1</source>
            <translation>Tab 1</translation>
        </message>
        <message>
            <source>Назад</source>
            <translation>Back</translation>
        </message>
        <message>
            <source>Далее</source>
            <translation>Next</translation>
        </message>
        <message>
            <source>Отмена</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Сохранить</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>Шаг %1 из %2</source>
            <translation>Step %1 of %2</translation>
        </message>
    </context>
    <context>
        <name>TrackerConfigReader</name>
        <message>
            <source>Ошибка в теге 'schema' rawdata id='%1'</source>
            <translation>Error in tag 'schema' rawdata id='%1'</translation>
        </message>
    </context>
    <context>
        <name>aboutform</name>
        <message>
            <source>О программе</source>
            <translation>About</translation>
        </message>
    </context>
    <context>
        <name>ParameterSession</name>
        <message>
            <source>Не будут отправлены строки файла с командами: </source>
            <translation>File lines not sent, commands: </translation>
        </message>
    </context>
    <context>
        <name>WindowAids</name>
        <message>
            <source>Язык</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>Поиск в логе</source>
            <translation>Search the log</translation>
        </message>
        <message>
            <source>Enter — следующее совпадение</source>
            <translation>Enter: next match</translation>
        </message>
        <message>
            <source>Копировать</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>Копирует выделенное или весь лог</source>
            <translation>Copies the selection or the whole log</translation>
        </message>
        <message>
            <source>Скрыть пароль</source>
            <translation>Hide password</translation>
        </message>
        <message>
            <source>Показать пароль</source>
            <translation>Show password</translation>
        </message>
        <message>
            <source>Загрузка новой прошивки в трекер</source>
            <translation>Load new firmware into the tracker</translation>
        </message>
        <message>
            <source>Прошивка загружается только по USB: выберите тип подключения «HID-устройство» и подключитесь снова</source>
            <translation>Firmware is loaded over USB only: choose the connection type "HID device" and connect again</translation>
        </message>
    </context>
    <context>
        <name>velmora</name>
        <message>
            <source>Файл %1 уже существует. Заменить его?</source>
            <translation>The file %1 already exists. Replace it?</translation>
        </message>
    </context>
    <context>
        <name>CommandConsole</name>
        <message>
            <source>Неверное имя команды: </source>
            <translation>Invalid command name: </translation>
        </message>
        <message>
            <source>Скрытое значение нельзя отправить: введите его заново.</source>
            <translation>A masked value cannot be sent: type it again.</translation>
        </message>
        <message>
            <source>Команда содержит управляющий символ.</source>
            <translation>The command contains a control character.</translation>
        </message>
        <message>
            <source>Пароль или значение содержит недопустимый символ.</source>
            <translation>The password or a value contains a character that cannot be sent.</translation>
        </message>
        <message>
            <source>Нет подключения: команда не отправлена.</source>
            <translation>Not connected: the command was not sent.</translation>
        </message>
        <message>
            <source>Команда %1 ждёт своей очереди.</source>
            <translation>Command %1 waits its turn in the queue.</translation>
        </message>
        <message>
            <source>Нет ответа на команду %1.</source>
            <translation>No answer to command %1.</translation>
        </message>
        <message>
            <source>Нет подключения: команда %1 не отправлена.</source>
            <translation>Not connected: command %1 was not sent.</translation>
        </message>
    </context>
    <context>
        <name>ConsolePage</name>
        <message>
            <source>AT+TVER=? или TVER, TZON 3</source>
            <translation>AT+TVER=? or TVER, TZON 3</translation>
        </message>
        <message>
            <source>Отправить</source>
            <translation>Send</translation>
        </message>
        <message>
            <source>Сохранить протокол</source>
            <translation>Save transcript</translation>
        </message>
        <message>
            <source>Текст (*.txt)</source>
            <translation>Text (*.txt)</translation>
        </message>
        <message>
            <source>Консоль</source>
            <translation>Console</translation>
        </message>
        <message>
            <source>Протокол не сохранен: </source>
            <translation>Transcript not saved: </translation>
        </message>
    </context>
    <context>
        <name>SensorPlotPanel</name>
        <message>
            <source>Пауза</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Запись в CSV</source>
            <translation>Record to CSV</translation>
        </message>
        <message>
            <source>%1 мин</source>
            <translation>%1 min</translation>
        </message>
        <message>
            <source>График:</source>
            <translation>Plot:</translation>
        </message>
        <message>
            <source>Графики недоступны: программа собрана без Qt Charts.</source>
            <translation>Plots are not available: the program was built without Qt Charts.</translation>
        </message>
        <message>
            <source>Запись остановлена: </source>
            <translation>Recording stopped: </translation>
        </message>
        <message>
            <source>Таблицы CSV (*.csv)</source>
            <translation>CSV tables (*.csv)</translation>
        </message>
        <message>
            <source>Файл не создан: </source>
            <translation>File not created: </translation>
        </message>
        <message>
            <source>Остановить запись</source>
            <translation>Stop recording</translation>
        </message>
        <message>
            <source>%1: строк %2</source>
            <translation>%1: %2 rows</translation>
        </message>
    </context>
    <context>
        <name>velmora::CompareDialog</name>
        <message>
            <source>Сравнение с файлом </source>
            <translation>Comparison with file </translation>
        </message>
        <message>
            <source>Различий нет.</source>
            <translation>No differences.</translation>
        </message>
        <message>
            <source>Различается параметров: %1</source>
            <translation>Parameters that differ: %1</translation>
        </message>
        <message>
            <source>Параметр</source>
            <translation>Parameter</translation>
        </message>
        <message>
            <source>Команда</source>
            <translation>Command</translation>
        </message>
        <message>
            <source>В трекере</source>
            <translation>In the tracker</translation>
        </message>
        <message>
            <source>В файле</source>
            <translation>In the file</translation>
        </message>
        <message>
            <source>Первый файл</source>
            <translation>First file</translation>
        </message>
        <message>
            <source>Второй файл</source>
            <translation>Second file</translation>
        </message>
        <message>
            <source>Записать</source>
            <translation>Write</translation>
        </message>
        <message>
            <source>Параметры файла, которых нет в профиле (не записываются):</source>
            <translation>File parameters the profile does not have (never written):</translation>
        </message>
        <message>
            <source>Записать выбранные</source>
            <translation>Write chosen</translation>
        </message>
    </context>
    <context>
        <name>velmora::BackupsDialog</name>
        <message>
            <source>Восстановить из резервной копии</source>
            <translation>Restore from backup</translation>
        </message>
        <message>
            <source>Сравнить</source>
            <translation>Compare</translation>
        </message>
    </context>
    <context>
        <name>velmora::VerificationDialog</name>
        <message>
            <source>Трекер хранит не то, что было записано:</source>
            <translation>The tracker does not hold what was written:</translation>
        </message>
        <message>
            <source>Параметр</source>
            <translation>Parameter</translation>
        </message>
        <message>
            <source>Записано</source>
            <translation>Written</translation>
        </message>
        <message>
            <source>Прочитано</source>
            <translation>Read back</translation>
        </message>
        <message>
            <source>нет ответа</source>
            <translation>no answer</translation>
        </message>
        <message>
            <source>проверено</source>
            <translation>verified</translation>
        </message>
    </context>
    <context>
        <name>velmora::ParameterSearch</name>
        <message>
            <source>Поиск параметра по названию или команде</source>
            <translation>Find a parameter by caption or command</translation>
        </message>
        <message>
            <source>Только изменённые после чтения (не сохранённые)</source>
            <translation>Only changed since read (not stored)</translation>
        </message>
        <message>
            <source>Найдено: %1</source>
            <translation>Found: %1</translation>
        </message>
    </context>
</TS>
